// AccountService.h -- the request catalogue's scripts: one request in, one short text answer out.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/accounts/AccountStore.h"
#include "services/accounts/AccountsConfig.h"
#include "services/accounts/Database.h"
#include "services/accounts/FormParser.h"
#include "services/accounts/PasswordHasher.h"
#include "services/accounts/RateLimiter.h"

namespace orva::accounts {

struct ServiceRequest {
    Script script = Script::Login;
    Form form;
    std::string remoteAddress;
    std::string sessionToken;  // from the session cookie, "" when none
};

struct ServiceReply {
    int status = 200;
    std::string body;
    std::string newSessionToken;  // set by a successful sign-in
    std::string outcome;          // one word for the request log; never a field value
    std::string audit;            // for staff actions: who did what to whom, logged as an audit line
};

// Stateless between requests except for rate-limit counters; safe to call from many threads.
class AccountService {
  public:
    AccountService(Database& db, AccountsConfig config);

    ServiceReply handle(const ServiceRequest& request);
    // True for the requests that may compute a password hash (sign-in, registration, the staff
    // requests...): the server runs them apart, so a flood of them cannot starve the others.
    static bool MayHashPassword(const ServiceRequest& request);
    // The link mailed at registration: activates the account the token belongs to.
    ServiceReply verifyEmail(const std::string& token);
    // Called after a mail was queued, so a sender can pick it up at once.
    void setMailQueuedHook(std::function<void()> hook) { mailQueued_ = std::move(hook); }

    const AccountsConfig& config() const { return config_; }
    const PasswordHasher& hasher() const { return hasher_; }

    using Account = AccountRecord;

  private:
    ServiceReply login(const ServiceRequest& r);
    ServiceReply registerAccount(const ServiceRequest& r);
    ServiceReply insertAccount(const ServiceRequest& r, const std::string& name, const std::string& nick,
                               const std::string& email, const std::string& passwordHash, int64_t coins,
                               bool verify, bool ownsEmail,
                               const std::function<std::optional<ServiceReply>(AccountStoreTx&)>& duplicate);
    ServiceReply dataBase(const ServiceRequest& r);
    ServiceReply ranking(const ServiceRequest& r);
    ServiceReply banList(const ServiceRequest& r);
    ServiceReply banCheck(const ServiceRequest& r);
    ServiceReply ban(const ServiceRequest& r);
    ServiceReply resetPassword(const ServiceRequest& r);
    ServiceReply resetStep1(const ServiceRequest& r);
    ServiceReply resetStep2(const ServiceRequest& r);
    ServiceReply changePassword(const ServiceRequest& r);
    ServiceReply requestUser(const ServiceRequest& r);
    ServiceReply support(const ServiceRequest& r);

    bool hashMatches(const std::string& source, const std::string& given) const;
    std::optional<int64_t> sessionAccount(AccountStoreTx& tx, const std::string& token);
    std::optional<Account> findByName(const std::string& loginName);  // each in its own transaction
    std::optional<Account> findById(int64_t id);
    std::optional<int64_t> sessionAccount(const std::string& token);
    // Every password check: the address and account limits first, then the hash (a dummy one for
    // an unknown account, so both take the same time), then the failure counts. Returns an error
    // reply (`wrongAnswer` for a wrong password or unknown account), or nullopt when it matches.
    std::optional<ServiceReply> checkPassword(const std::optional<Account>& a, const std::string& name,
                                              const std::string& password, const std::string& address,
                                              const char* wrongAnswer);
    void countFailure(const std::string& account, const std::string& address);
    // A name look-up that missed counts against the address like a wrong password.
    std::optional<ServiceReply> lookupGate(const std::string& address);
    // The acting account of a staff request (or of the self-ban); an error reply when refused.
    std::optional<ServiceReply> actingStaff(const ServiceRequest& r, Account& acting);
    std::string newSession(AccountStoreTx& tx, int64_t accountId);
    void notifyMail();

    // The ranking is read far more often than it changes: rows are kept rendered, and a write that
    // can move them bumps the version. The age bound covers writes made by other service instances
    // sharing one PostgreSQL store.
    void rankingChanged() { ++rankingVersion_; }
    std::atomic<uint64_t> rankingVersion_{0};
    std::mutex rankingMutex_;
    uint64_t rankingCachedVersion_ = UINT64_MAX;
    std::chrono::steady_clock::time_point rankingCachedAt_;
    std::vector<std::string> rankingRecords_;

    std::unique_ptr<AccountStore> store_;
    AccountsConfig config_;
    PasswordHasher hasher_;
    RateLimiter signInByAddress_, failuresByAddress_, failuresByAccount_, failuresByAccountAddress_,
        registerByAddress_, resetByAddress_, resetByAccount_;
    std::string dummyHash_;  // verified for unknown accounts
    std::function<void()> mailQueued_;
};

}  // namespace orva::accounts
