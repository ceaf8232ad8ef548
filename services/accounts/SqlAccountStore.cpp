// SqlAccountStore.cpp -- the account store's operations as SQL with bound parameters. The statements
// are written in the subset SQLite and PostgreSQL share; the Database seam turns "?" into the
// dialect's placeholders and keeps each statement prepared per connection.
#include <utility>

#include "services/accounts/AccountStore.h"

namespace orva::accounts {
namespace {

namespace proto = net::account;

// Runs each account operation as one or two SQL statements inside a transaction. The store's Begin
// opens a Transaction on the Database and wraps it in a SqlAccountTx, whose methods send their
// statements through q(). What they write is kept only once Commit() has returned without
// throwing. Methods that report success read changes() directly after their own statement, so no
// other query may come between the two.
const char* const kAccountColumns =
    "id, login_name, nick, password_hash, email, kills, deaths, score, coins, play_time, status, active, "
    "friends, saved_ip, last_ip";

// Reads cells by position, so the indexes must follow kAccountColumns; a column added in the
// middle shifts all later ones. A NULL cell reads as "" or 0, and no row gives nullopt.
std::optional<AccountRecord> FirstAccount(const SqlRows& rows) {
    if (rows.empty()) return std::nullopt;
    const auto& w = rows[0];
    AccountRecord a;
    a.id = w.integer(0);
    a.loginName = w.text(1);
    a.nick = w.text(2);
    a.passwordHash = w.text(3);
    a.email = w.text(4);
    a.kills = w.integer(5);
    a.deaths = w.integer(6);
    a.score = w.integer(7);
    a.coins = w.integer(8);
    a.playTime = w.integer(9);
    a.status = w.integer(10);
    a.active = w.integer(11) != 0;
    a.friends = w.text(12);
    a.savedIp = w.text(13);
    a.lastIp = w.text(14);
    return a;
}

// With SQLite this object holds the one connection's turn until it commits or is destroyed, so
// slow work done meanwhile stalls every other Begin.
class SqlAccountTx : public AccountStoreTx {
  public:
    explicit SqlAccountTx(std::unique_ptr<Transaction> tx) : tx_(std::move(tx)) {}

    // Throws DatabaseError when the commit fails, so report success only after it returns. With
    // SQLite it also gives up the connection's turn; run no further operation on this object.
    void Commit() override { tx_->commit(); }

    std::optional<AccountRecord> FindByName(const std::string& loginName) override {
        return FirstAccount(
            q(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE login_name = ?", {loginName}));
    }
    std::optional<AccountRecord> FindById(int64_t id) override {
        return FirstAccount(
            q(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?", {id}));
    }
    bool NameTaken(const std::string& loginName) override {
        return !q("SELECT 1 FROM accounts WHERE login_name = ?", {loginName}).empty();
    }
    // Leaves out ownId so a user can change just the case of their own nick. Login names of admins
    // and moderators are reserved too: with an admin whose login is "root" and nick "Boss", both
    // "ROOT" and "boss" are taken for everyone else.
    bool NickTaken(const std::string& nick, int64_t ownId) override {
        return !q("SELECT 1 FROM accounts WHERE id <> ? AND (LOWER(nick) = LOWER(?) OR "
                  "(status IN (?, ?) AND LOWER(login_name) = LOWER(?)))",
                  {ownId, nick, int64_t(proto::Status::Admin), int64_t(proto::Status::Moderator), nick})
                    .empty();
    }
    // Has no ownId to leave out, so an account's own address counts as taken too.
    bool EmailTaken(const std::string& email) override {
        return !q("SELECT 1 FROM accounts WHERE LOWER(email) = LOWER(?)", {email}).empty();
    }
    // RETURNING hands back the new id from the insert itself, with no second query. Status,
    // friends and play time are not listed either, so they also take the table's defaults.
    int64_t InsertAccount(const NewAccount& a) override {
        // Kills, deaths and score start at the table's defaults, whatever a form said.
        return q("INSERT INTO accounts (login_name, nick, password_hash, email, coins, active, saved_ip, "
                 "last_ip, created_at, owns_email) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                 {a.loginName, a.nick, a.passwordHash, a.email, a.coins, int64_t(a.active ? 1 : 0), a.savedIp,
                  a.lastIp, a.createdAt, int64_t(a.ownsEmail ? 1 : 0)})
            .at(0)
            .integer(0);
    }
    void Activate(int64_t id) override { q("UPDATE accounts SET active = 1 WHERE id = ?", {id}); }
    // The time stored here is what Summary compares with signedInSince.
    void RecordSignIn(int64_t id, const std::string& address, int64_t now) override {
        q("UPDATE accounts SET last_login_at = ?, last_ip = ? WHERE id = ?", {now, address, id});
    }
    // Takes new totals, not increments: the stored values are overwritten.
    void SaveStatistics(int64_t id, int64_t kills, int64_t deaths, int64_t score) override {
        q("UPDATE accounts SET kills = ?, deaths = ?, score = ? WHERE id = ?", {kills, deaths, score, id});
    }
    // Adds inside the UPDATE instead of reading first, so two sessions ending together both count:
    // 100 plus 30 plus 20 ends at 150.
    void AddPlayTime(int64_t id, int64_t seconds) override {
        q("UPDATE accounts SET play_time = play_time + ? WHERE id = ?", {seconds, id});
    }
    void SetNick(int64_t id, const std::string& nick) override {
        q("UPDATE accounts SET nick = ? WHERE id = ?", {nick, id});
    }
    void SetFriends(int64_t id, const std::string& friends) override {
        q("UPDATE accounts SET friends = ? WHERE id = ?", {friends, id});
    }
    void SetCoins(int64_t id, int64_t coins) override {
        q("UPDATE accounts SET coins = ? WHERE id = ?", {coins, id});
    }
    void SetStatus(int64_t id, int64_t status) override {
        q("UPDATE accounts SET status = ? WHERE id = ?", {status, id});
    }
    bool SetStatusByName(const std::string& loginName, int64_t status) override {
        q("UPDATE accounts SET status = ? WHERE login_name = ?", {status, loginName});
        // Counts matched rows, so setting the status an account already has still returns true; an
        // unknown name returns false.
        return tx_->changes() == 1;
    }
    void SetPasswordHash(int64_t id, const std::string& hash) override {
        q("UPDATE accounts SET password_hash = ? WHERE id = ?", {hash, id});
    }
    // Equal scores are ordered by kills, then by the lower id, which keeps the order stable
    // between calls. Banned accounts are not filtered out; their status travels in the record.
    std::vector<proto::RankingRecord> Ranking(int64_t limit) override {
        std::vector<proto::RankingRecord> out;
        for (const auto& w :
             q("SELECT login_name, nick, kills, deaths, score, status FROM accounts WHERE active = 1 "
               "ORDER BY score DESC, kills DESC, id ASC LIMIT ?",
               {limit}))
            out.push_back({w.text(0), w.text(1), w.integer(2), w.integer(3), w.integer(4),
                           static_cast<int32_t>(w.integer(5))});
        return out;
    }
    StoreSummary Summary(int64_t signedInSince, int64_t bannedStatus) override {
        // One statement with four subselects gives exactly one row, even with no accounts, where
        // COALESCE turns the NULL sum into 0. The row is copied because the result it comes from
        // is gone after this statement.
        auto w = q("SELECT (SELECT COUNT(*) FROM accounts), (SELECT COUNT(*) FROM accounts WHERE "
                   "last_login_at > ?), "
                   "(SELECT COUNT(*) FROM accounts WHERE status = ?), "
                   "(SELECT COALESCE(SUM(play_time), 0) FROM accounts)",
                   {signedInSince, bannedStatus})
                     .at(0);
        return {w.integer(0), w.integer(1), w.integer(2), w.integer(3)};
    }

    void AddSession(const std::string& tokenDigest, int64_t accountId, int64_t expiresAt,
                    int64_t now) override {
        // Clears only this account's expired sessions; its live ones stay, so several sign-ins can
        // coexist. The test mirrors SessionAccount: a session expiring at 1000 is valid at 999 and
        // removable at 1000.
        q("DELETE FROM sessions WHERE account_id = ? AND expires_at <= ?", {accountId, now});
        q("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?, ?, ?)",
          {tokenDigest, accountId, expiresAt});
    }
    // Unknown and expired digests both give nullopt. A look-up does not extend the session.
    std::optional<int64_t> SessionAccount(const std::string& tokenDigest, int64_t now) override {
        auto rows =
            q("SELECT account_id FROM sessions WHERE token_hash = ? AND expires_at > ?", {tokenDigest, now});
        if (rows.empty()) return std::nullopt;
        return rows[0].integer(0);
    }
    // Ends all of the account's sessions but one; a digest that none of them has ends them all.
    void EndSessions(int64_t accountId, const std::string& keepDigest) override {
        q("DELETE FROM sessions WHERE account_id = ? AND token_hash <> ?", {accountId, keepDigest});
    }

    void AddVerifyToken(const std::string& tokenDigest, int64_t accountId, int64_t expiresAt) override {
        q("INSERT INTO verify_tokens (token_hash, account_id, expires_at) VALUES (?, ?, ?)",
          {tokenDigest, accountId, expiresAt});
    }
    // Looking a token up does not use it up: it works until it expires or DropVerifyTokens removes
    // it.
    std::optional<int64_t> VerifyTokenAccount(const std::string& tokenDigest, int64_t now) override {
        auto rows = q("SELECT account_id FROM verify_tokens WHERE token_hash = ? AND expires_at > ?",
                      {tokenDigest, now});
        if (rows.empty()) return std::nullopt;
        return rows[0].integer(0);
    }
    void DropVerifyTokens(int64_t accountId) override {
        q("DELETE FROM verify_tokens WHERE account_id = ?", {accountId});
    }

    // Either source is enough: the account's status or a row in bans. Lifting a ban therefore
    // takes both RemoveBans and a status change.
    bool IsBanned(const std::string& loginName, int64_t bannedStatus) override {
        return !q("SELECT 1 FROM accounts WHERE login_name = ? AND status = ?", {loginName, bannedStatus})
                    .empty() ||
               !q("SELECT 1 FROM bans WHERE login_name = ?", {loginName}).empty();
    }
    std::vector<proto::BanRecord> Bans() override {
        std::vector<proto::BanRecord> out;
        for (const auto& b : q("SELECT login_name, reason, ip, banned_by FROM bans ORDER BY id"))
            out.push_back({b.text(0), b.text(1), b.text(2), b.text(3)});
        return out;
    }
    // Writes only the ban row; the account's status is left for the caller to change.
    void AddBan(const NewBan& b) override {
        q("INSERT INTO bans (account_id, login_name, reason, ip, banned_by, banned_by_id, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {b.accountId, b.loginName, b.reason, b.ip, b.bannedBy, b.bannedById, b.createdAt});
    }
    void RemoveBans(const std::string& loginName) override {
        q("DELETE FROM bans WHERE login_name = ?", {loginName});
    }
    // Changes nothing unless the status is still `from`, so lifting a ban cannot overwrite a role
    // given in the meantime. The caller is not told which happened.
    void ChangeStatusFrom(int64_t id, int64_t from, int64_t to) override {
        q("UPDATE accounts SET status = ? WHERE id = ? AND status = ?", {to, id, from});
    }

    // Keeps one key per account: a new request replaces the old key and starts the count of tries
    // again. ON CONFLICT relies on account_id being unique in reset_keys.
    void SetResetKey(int64_t accountId, const std::string& keyDigest, int64_t expiresAt) override {
        // One statement: a delete and an insert would let two requests at once collide on the key.
        q("INSERT INTO reset_keys (account_id, key_hash, expires_at, failed_tries) VALUES (?, ?, ?, 0) "
          "ON CONFLICT (account_id) DO UPDATE SET key_hash = excluded.key_hash, "
          "expires_at = excluded.expires_at, failed_tries = 0",
          {accountId, keyDigest, expiresAt});
    }
    // Counts the try before the caller compares the key, with limit and increment in one statement
    // so parallel guesses cannot slip past. With maxTries 5, a count of 4 becomes 5 and returns
    // the hash; the next call gets nullopt. Commit even when the guess was wrong, or the count
    // rolls back.
    std::optional<std::string> ClaimResetTry(int64_t accountId, int64_t now, int64_t maxTries) override {
        auto rows =
            q("UPDATE reset_keys SET failed_tries = failed_tries + 1 WHERE account_id = ? AND expires_at > ? "
              "AND failed_tries < ? RETURNING key_hash",
              {accountId, now, maxTries});
        if (rows.empty()) return std::nullopt;
        return rows[0].text(0);
    }
    void DropResetKeys(int64_t accountId) override {
        q("DELETE FROM reset_keys WHERE account_id = ?", {accountId});
    }
    // The delete is the claim: of two requests with the same key, only one removes the row and
    // gets true. Expiry is not checked here; ClaimResetTry does that beforehand.
    bool UseResetKey(int64_t accountId, const std::string& keyDigest) override {
        q("DELETE FROM reset_keys WHERE account_id = ? AND key_hash = ?", {accountId, keyDigest});
        return tx_->changes() == 1;
    }

    // The nick is stored with the ticket, so a later SetNick does not alter it.
    void AddTicket(int64_t accountId, const std::string& nick, const std::string& title,
                   const std::string& content, int64_t now) override {
        q("INSERT INTO tickets (account_id, author_nick, title, content, created_at) VALUES (?, ?, ?, ?, ?)",
          {accountId, nick, title, content, now});
    }
    // Returns the newest open ticket: with 7 and 9 open, it is 9.
    std::optional<proto::TicketCheckRecord> OpenTicketOf(int64_t accountId) override {
        auto rows =
            q("SELECT content, reply, id FROM tickets WHERE account_id = ? AND closed = 0 ORDER BY id DESC "
              "LIMIT 1",
              {accountId});
        if (rows.empty()) return std::nullopt;
        return proto::TicketCheckRecord{rows[0].text(0), rows[0].text(1), rows[0].integer(2)};
    }
    std::vector<proto::TicketRecord> OpenTickets() override {
        std::vector<proto::TicketRecord> out;
        for (const auto& t :
             q("SELECT title, content, reply, id, author_nick FROM tickets WHERE closed = 0 ORDER BY id"))
            out.push_back({t.text(0), t.text(1), t.text(2), t.integer(3), t.text(4)});
        return out;
    }
    // A later reply replaces the earlier one, and the ticket stays open.
    bool ReplyToTicket(int64_t ticketId, const std::string& reply) override {
        q("UPDATE tickets SET reply = ? WHERE id = ?", {reply, ticketId});
        return tx_->changes() == 1;
    }
    // Matching account_id lets an account close only its own tickets; matching closed = 0 makes a
    // second close return false.
    bool CloseTicket(int64_t ticketId, int64_t accountId) override {
        q("UPDATE tickets SET closed = 1 WHERE id = ? AND account_id = ? AND closed = 0",
          {ticketId, accountId});
        return tx_->changes() == 1;
    }

    // Queued in the same transaction as the change it reports, so the mail exists only if that
    // change commits.
    void InsertMail(const std::string& recipient, const std::string& subject, const std::string& body,
                    int64_t now) override {
        q("INSERT INTO outbox (recipient, subject, body, created_at) VALUES (?, ?, ?, ?)",
          {recipient, subject, body, now});
    }
    std::vector<Mail> Mails(bool includeSent) override {
        std::vector<Mail> out;
        for (const auto& r :
             q(std::string("SELECT id, recipient, subject, body, created_at, sent_at, attempts, "
                           "last_error FROM outbox ") +
               (includeSent ? "" : "WHERE sent_at IS NULL ") + "ORDER BY id")) {
            Mail m;
            m.id = r.integer(0);
            m.recipient = r.text(1);
            m.subject = r.text(2);
            m.body = r.text(3);
            m.createdAt = r.integer(4);
            // Tests the cell itself, since text() and integer() would hide a NULL as "" or 0.
            m.sent = r.cells[5].has_value();
            m.attempts = static_cast<int>(r.integer(6));
            m.lastError = r.text(7);
            out.push_back(std::move(m));
        }
        return out;
    }
    // Takes the mail for one sender until `until`. Claimed at 1000 until 1060, it is refused at
    // 1030 but free again at 1060, so a sender that died does not block it. Mails() lists claimed
    // mails too, so claim before sending.
    bool ClaimMail(int64_t id, int64_t now, int64_t until) override {
        q("UPDATE outbox SET claimed_until = ? WHERE id = ? AND sent_at IS NULL AND claimed_until <= ?",
          {until, id, now});
        return tx_->changes() == 1;
    }
    // Erases the body, which can hold a mailed key; a sent mail can't be sent again from this row.
    void MarkMailSent(int64_t id, int64_t now) override {
        q("UPDATE outbox SET sent_at = ?, body = '', attempts = attempts + 1 WHERE id = ?", {now, id});
    }
    // Resetting claimed_until frees the mail for another try at once, without waiting for the
    // claim to run out.
    void MarkMailFailed(int64_t id, const std::string& error) override {
        q("UPDATE outbox SET attempts = attempts + 1, last_error = ?, claimed_until = 0 WHERE id = ?",
          {error, id});
    }

  private:
    // Values bind to the "?" marks by position, so the list must follow their order in the SQL.
    SqlRows q(const std::string& sql, const std::vector<SqlValue>& params = {}) {
        return tx_->query(sql, params);
    }
    std::unique_ptr<Transaction> tx_;
};

class SqlAccountStore : public AccountStore {
  public:
    explicit SqlAccountStore(Database& db) : db_(db) {}
    // With SQLite this blocks until the running transaction ends, so a thread must not begin a
    // second one while it holds the first.
    std::unique_ptr<AccountStoreTx> Begin(Durability durability) override {
        return std::make_unique<SqlAccountTx>(db_.begin(durability));
    }

  private:
    // Not owned: the database must outlive the store and its transactions.
    Database& db_;
};

}  // namespace

std::unique_ptr<AccountStore> MakeSqlAccountStore(Database& db) {
    return std::make_unique<SqlAccountStore>(db);
}

}  // namespace orva::accounts
