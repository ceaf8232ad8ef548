// AccountPasswords.cpp -- password recovery in two steps with the mailed key, and password change.
#include "net/AsciiCase.h"
#include "services/accounts/AccountReplies.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/Crypto.h"
#include "services/accounts/Outbox.h"

namespace orva::accounts {

using namespace reply;

ServiceReply AccountService::resetPassword(const ServiceRequest& r) {
    const std::string& step = r.form.get(fld::Step);
    if (Is(step, proto::ResetStep::Key)) return resetStep1(r);
    if (Is(step, proto::ResetStep::Reset)) return resetStep2(r);
    return BadField("step");
}

ServiceReply AccountService::resetStep1(const ServiceRequest& r) {
    const std::string &name = r.form.get(fld::Name), &email = r.form.get(fld::Email);
    if (!resetByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(email, r.form.get(fld::Hash))) return BadHash();
    auto a = findByName(name);
    if (!a || email.empty() || a->email == "none" || net::AsciiLower(a->email) != net::AsciiLower(email))
        return Answer(Code(LoginErrorCode::UserAndEmailNotFound), "no-match");
    // Counted only now: requests that fail the checks must not use up the owner's allowance.
    if (!resetByAccount_.take(a->loginName)) return TooMany();
    // The key a client proposes is ignored: only the mailbox may learn the key that unlocks the account.
    std::string key = "QJ-" + RandomAlnum(8);
    auto tx = store_->Begin();
    tx->SetResetKey(a->id, TokenDigest(key), Now() + config_.resetKeySeconds);
    try {
        QueueMail(*tx, a->email, "Your Orva password reset key",
                  "Hello " + a->nick + ",\n\nyour reset key for the account " + a->loginName + " is:\n" +
                      key + "\n\nIt works once and expires in " + N(config_.resetKeySeconds / 60) +
                      " minutes. If you did not ask for it, ignore this mail.\n");
    } catch (const MailError&) {
        return Answer(Code(LoginErrorCode::EmailNotSend), "mail-not-queued");
    }
    tx->Commit();
    notifyMail();
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::resetStep2(const ServiceRequest& r) {
    const std::string &name = r.form.get(fld::Name), &password = r.form.get(fld::Password),
                      &key = r.form.get(fld::Key);
    if (!resetByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(name, r.form.get(fld::Hash))) return BadHash();
    auto a = findByName(name);
    if (!a) return Answer(Code(LoginErrorCode::UserNotExist), "no-user");
    std::string digest;
    {
        // Claiming a try and reading the key is one statement, so parallel guesses cannot all read
        // the same count: each try is counted before its key is compared, the right one included.
        auto tx = store_->Begin();
        auto claimed = tx->ClaimResetTry(a->id, Now(), config_.resetKeyMaxTries);
        if (!claimed) {
            tx->DropResetKeys(a->id);
            tx->Commit();
            return Answer("invalid or expired reset key, request a new one", "bad-key");
        }
        tx->Commit();
        digest = *claimed;
        if (!ConstantTimeEquals(digest, TokenDigest(key)))
            return Answer("invalid or expired reset key, request a new one", "bad-key");
    }
    if (auto refused = PasswordLengthRefused(password, config_)) return *refused;
    auto hash = hasher_.hash(password);
    if (!hash) return Busy();
    auto tx = store_->Begin();
    if (!tx->UseResetKey(a->id, digest))
        return Answer("invalid or expired reset key, request a new one", "bad-key");  // used twice at once
    tx->SetPasswordHash(a->id, *hash);
    tx->EndSessions(a->id, "");
    tx->Commit();
    failuresByAccount_.clear(a->loginName);
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::changePassword(const ServiceRequest& r) {
    const std::string& idText = r.form.get(fld::Id);
    if (!hashMatches(idText, r.form.get(fld::Hash))) return BadHash();
    auto id = Counter(idText, INT64_MAX / 2);
    if (!id) return BadField("id");
    auto a = findById(*id);
    if (!a) return Answer(Code(LoginErrorCode::UserNotFound), "no-user");
    if (sessionAccount(r.sessionToken) != a->id) return NoSession();
    if (a->status == Banned) return BannedAccount();
    if (auto refused = checkPassword(a, a->loginName, r.form.get(fld::Password), r.remoteAddress,
                                     Code(LoginErrorCode::PasswordIncorrect).c_str()))
        return *refused;
    const std::string& next = r.form.get(fld::NewPassword);
    if (auto refused = PasswordLengthRefused(next, config_)) return *refused;
    auto hash = hasher_.hash(next);
    if (!hash) return Busy();
    auto tx = store_->Begin();
    tx->SetPasswordHash(a->id, *hash);
    // Other devices signed in with the old password lose their sessions; this one keeps its own.
    tx->EndSessions(a->id, TokenDigest(r.sessionToken));
    tx->Commit();
    return Answer(mark::Success, "success");
}

}  // namespace orva::accounts
