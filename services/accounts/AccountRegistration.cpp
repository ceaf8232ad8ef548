// AccountRegistration.cpp -- new accounts: the registration script and the mailed verification link.
#include "net/AsciiCase.h"
#include "services/accounts/AccountReplies.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/Crypto.h"
#include "services/accounts/Outbox.h"

namespace orva::accounts {

using namespace reply;

// Creates accounts and activates them from a mailed link. registerAccount checks the form, looks
// for duplicates in a short transaction, hashes the password with no transaction open, and calls
// insertAccount, which repeats the duplicate check in the transaction that writes the row. With
// verification on, that transaction also stores a token digest and queues the mail, so all three
// commit together or not at all. verifyEmail later digests the key from the link to find the
// account and activate it.
ServiceReply AccountService::registerAccount(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &name = f.get(fld::Name), &nick = f.get(fld::Nick), &password = f.get(fld::Password);
    std::string email = f.get(fld::Email);
    if (!registerByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(name + password, f.get(fld::Hash))) return BadHash();
    if (!CleanText(name, kMaxNameBytes, false)) return BadField("name");
    if (!CleanText(nick, kMaxNameBytes, false)) return BadField("nick");
    if (auto refused = PasswordLengthRefused(password, config_)) return *refused;
    // The form's starting kills, score and coins and its "emailVerification" are the client's
    // word only: every account starts at the game's defaults, and the operator decides verification.
    bool verify = config_.emailVerification == "always";
    // An empty address and the word "none" mean the same and are stored as "none". Such a form is
    // refused only when verification needs a mailbox to write to.
    bool noEmail = email.empty() || email == "none";
    if (noEmail) email = "none";
    if ((noEmail && verify) || (!noEmail && !PlausibleEmail(email)))
        return Answer(Code(LoginErrorCode::InvalidEmail), "invalid-email");
    bool sharedEmailAllowed = f.get(fld::MultiEmail) == "1";

    // Names are tested before addresses, so a request that clashes on both hears name-taken.
    auto duplicate = [&](AccountStoreTx& tx) -> std::optional<ServiceReply> {
        if (tx.NameTaken(name) || tx.NickTaken(nick, 0))
            return Answer(Code(LoginErrorCode::UserAlreadyRegister), "name-taken");
        if (!noEmail && !sharedEmailAllowed && tx.EmailTaken(email))
            return Answer(Code(LoginErrorCode::EmailExist), "email-taken");
        return std::nullopt;
    };
    {
        // This early look spares a password hash for a name already taken. Its result can go stale
        // while the hash runs, so insertAccount asks again.
        auto tx = store_->Begin();
        if (auto d = duplicate(*tx)) return *d;
        tx->Commit();
    }
    auto hash = hasher_.hash(password);
    if (!hash) return Busy();

    try {
        return insertAccount(r, name, nick, email, *hash, config_.initialCoins, verify,
                             !noEmail && !sharedEmailAllowed, duplicate);
    } catch (const DatabaseError&) {
        // Two registrations of one name, nick or owned address at once: the store's unique keys
        // refused the second, which hears what a later duplicate hears.
        auto tx = store_->Begin();
        // When no duplicate explains the failure, the original error goes on to handle, which
        // answers with a storage error.
        if (auto d = duplicate(*tx)) return *d;
        throw;
    }
}

// Each early return leaves before Commit, so nothing of the account is kept.
ServiceReply AccountService::insertAccount(
    const ServiceRequest& r, const std::string& name, const std::string& nick, const std::string& email,
    const std::string& passwordHash, int64_t coins, bool verify, bool ownsEmail,
    const std::function<std::optional<ServiceReply>(AccountStoreTx&)>& duplicate) {
    const Form& f = r.form;
    auto tx = store_->Begin();
    if (auto d = duplicate(*tx)) return *d;  // someone took it while the hash was computed
    // The values fill NewAccount by position, so their order must follow its fields. An account
    // that needs verification starts inactive.
    NewAccount account{name,
                       nick,
                       passwordHash,
                       email,
                       coins,
                       !verify,
                       CleanText(f.get(fld::UserIp), 64) ? f.get(fld::UserIp) : std::string(),
                       r.remoteAddress,
                       Now(),
                       ownsEmail};
    int64_t id = tx->InsertAccount(account);
    if (verify) {
        std::string token = RandomHex(24);
        // verifyEmail must apply the same TokenDigest to the key from the link, or no stored token
        // will match.
        tx->AddVerifyToken(TokenDigest(token), id, Now() + config_.verifySeconds);
        std::string link = config_.publicUrl + "verify?key=" + token;
        try {
            QueueMail(*tx, email, "Activate your Orva account",
                      "Hello " + nick + ",\n\nopen this link to activate the account " + name + ":\n" + link +
                          "\n\nThe link expires in " + N(config_.verifySeconds / 3600) + " hours.\n");
        } catch (const MailError&) {
            return Answer(Code(LoginErrorCode::EmailNotSend),
                          "mail-not-queued");  // the transaction rolls back: no half-made account
        }
    }
    // The commit comes before the wake-up, because a sender woken earlier could look while the
    // mail is still uncommitted and find nothing.
    tx->Commit();
    rankingChanged();
    if (verify) notifyMail();
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::verifyEmail(const std::string& token) {
    // AccountServer::route calls this method directly and not through handle, so storage errors
    // have to be caught here.
    try {
        if (token.empty() || token.size() > 128)
            return Refuse(400, "This link is not valid or has expired.", "bad-link");
        auto tx = store_->Begin();
        auto account = tx->VerifyTokenAccount(TokenDigest(token), Now());
        if (!account) return Refuse(400, "This link is not valid or has expired.", "bad-link");
        tx->Activate(*account);
        // All tokens of the account go in the transaction that activates it, so opening the link a
        // second time gets the bad-link answer.
        tx->DropVerifyTokens(*account);
        tx->Commit();
        rankingChanged();
        return Answer("Your account is active now. You can sign in.", "verified");
    } catch (const DatabaseError&) {
        return Refuse(500, "storage error", "storage-error");
    }
}

}  // namespace orva::accounts
