// AccountStore.h -- what the account service keeps, as named operations; the SQL lives behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/AccountProtocol.h"
#include "services/accounts/Database.h"

namespace orva::accounts {

struct AccountRecord {
    int64_t id = 0;
    std::string loginName, nick, passwordHash, email;
    int64_t kills = 0, deaths = 0, score = 0, coins = 0, playTime = 0, status = 0;
    bool active = true;
    std::string friends, savedIp, lastIp;
};

struct NewAccount {
    std::string loginName, nick, passwordHash, email;
    int64_t coins = 0;
    bool active = true;
    std::string savedIp, lastIp;
    int64_t createdAt = 0;
    // The address is this account's alone (ignoring case): the store refuses a second owner.
    bool ownsEmail = false;
};

struct NewBan {
    int64_t accountId = 0;
    std::string loginName, reason, ip, bannedBy;
    int64_t bannedById = 0;
    int64_t createdAt = 0;
};

// A queued mail (verification link, reset key).
struct Mail {
    int64_t id = 0;
    std::string recipient, subject, body;
    int64_t createdAt = 0;
    bool sent = false;
    int attempts = 0;
    std::string lastError;
};

struct StoreSummary {
    int64_t players = 0, recentPlayers = 0, bannedPlayers = 0, totalPlayTime = 0;
};

// One transaction on the store; rolled back on destruction unless committed. Every operation throws
// DatabaseError on a storage failure. Tokens and keys arrive as digests, never in clear.
class AccountStoreTx {
  public:
    virtual ~AccountStoreTx() = default;
    virtual void Commit() = 0;

    // Accounts.
    virtual std::optional<AccountRecord> FindByName(const std::string& loginName) = 0;
    virtual std::optional<AccountRecord> FindById(int64_t id) = 0;
    virtual bool NameTaken(const std::string& loginName) = 0;
    // Another account has this nick (ignoring case), or a staff account has it as its login name.
    virtual bool NickTaken(const std::string& nick, int64_t ownId) = 0;
    virtual bool EmailTaken(const std::string& email) = 0;  // ignoring case
    // Throws DatabaseError when the name, the nick or an owned address is taken meanwhile.
    virtual int64_t InsertAccount(const NewAccount& account) = 0;
    virtual void Activate(int64_t id) = 0;
    virtual void RecordSignIn(int64_t id, const std::string& address, int64_t now) = 0;
    virtual void SaveStatistics(int64_t id, int64_t kills, int64_t deaths, int64_t score) = 0;
    virtual void AddPlayTime(int64_t id, int64_t seconds) = 0;
    virtual void SetNick(int64_t id, const std::string& nick) = 0;
    virtual void SetFriends(int64_t id, const std::string& friends) = 0;
    virtual void SetCoins(int64_t id, int64_t coins) = 0;
    virtual void SetStatus(int64_t id, int64_t status) = 0;
    // False when no account has that name.
    virtual bool SetStatusByName(const std::string& loginName, int64_t status) = 0;
    virtual void SetPasswordHash(int64_t id, const std::string& hash) = 0;
    // Active accounts, best first: score, then kills, then the oldest.
    virtual std::vector<net::account::RankingRecord> Ranking(int64_t limit) = 0;
    virtual StoreSummary Summary(int64_t signedInSince, int64_t bannedStatus) = 0;

    // Sessions.
    virtual void AddSession(const std::string& tokenDigest, int64_t accountId, int64_t expiresAt,
                            int64_t now) = 0;  // and forgets the account's expired ones
    virtual std::optional<int64_t> SessionAccount(const std::string& tokenDigest, int64_t now) = 0;
    // Ends every session of the account but the one kept ("" keeps none).
    virtual void EndSessions(int64_t accountId, const std::string& keepDigest) = 0;

    // Mailed verification links.
    virtual void AddVerifyToken(const std::string& tokenDigest, int64_t accountId, int64_t expiresAt) = 0;
    virtual std::optional<int64_t> VerifyTokenAccount(const std::string& tokenDigest, int64_t now) = 0;
    virtual void DropVerifyTokens(int64_t accountId) = 0;

    // Bans.
    virtual bool IsBanned(const std::string& loginName, int64_t bannedStatus) = 0;
    virtual std::vector<net::account::BanRecord> Bans() = 0;
    virtual void AddBan(const NewBan& ban) = 0;
    virtual void RemoveBans(const std::string& loginName) = 0;
    // Sets `to` only when the account's status is `from`.
    virtual void ChangeStatusFrom(int64_t id, int64_t from, int64_t to) = 0;

    // Password reset keys: at most one per account; a new key replaces the old one.
    virtual void SetResetKey(int64_t accountId, const std::string& keyDigest, int64_t expiresAt) = 0;
    // Counts one try and returns the key's digest, in one statement so parallel guesses cannot share
    // a count; nullopt when the key is missing, expired or out of tries.
    virtual std::optional<std::string> ClaimResetTry(int64_t accountId, int64_t now, int64_t maxTries) = 0;
    virtual void DropResetKeys(int64_t accountId) = 0;
    // Removes the key; false when it was used meanwhile.
    virtual bool UseResetKey(int64_t accountId, const std::string& keyDigest) = 0;

    // Support tickets.
    virtual void AddTicket(int64_t accountId, const std::string& nick, const std::string& title,
                           const std::string& content, int64_t now) = 0;
    virtual std::optional<net::account::TicketCheckRecord> OpenTicketOf(int64_t accountId) = 0;
    virtual std::vector<net::account::TicketRecord> OpenTickets() = 0;
    virtual bool ReplyToTicket(int64_t ticketId, const std::string& reply) = 0;  // false: no such ticket
    virtual bool CloseTicket(int64_t ticketId, int64_t accountId) = 0;           // false: not its open ticket

    // The outbox: a mail is queued with the transaction that needs it (see QueueMail in Outbox.h).
    virtual void InsertMail(const std::string& recipient, const std::string& subject, const std::string& body,
                            int64_t now) = 0;
    // Oldest first; only the unsent ones unless `includeSent`.
    virtual std::vector<Mail> Mails(bool includeSent) = 0;
    // One sender takes an unsent mail until `until`; false while another sender holds it (several
    // account processes share one outbox) or once it is sent.
    virtual bool ClaimMail(int64_t id, int64_t now, int64_t until) = 0;
    // The relay has it: the body (a key or a link) is no longer kept.
    virtual void MarkMailSent(int64_t id, int64_t now) = 0;
    virtual void MarkMailFailed(int64_t id, const std::string& error) = 0;
};

class AccountStore {
  public:
    virtual ~AccountStore() = default;
    std::unique_ptr<AccountStoreTx> Begin() { return Begin(Durability::Full); }
    virtual std::unique_ptr<AccountStoreTx> Begin(Durability durability) = 0;
};

// The store over SQL, in the dialect of `db` (SQLite or PostgreSQL). `db` outlives it.
std::unique_ptr<AccountStore> MakeSqlAccountStore(Database& db);

}  // namespace orva::accounts
