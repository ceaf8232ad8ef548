// Outbox.h -- mails waiting to be sent (verification links, reset keys), kept in the account store.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/accounts/AccountStore.h"
#include "services/accounts/AccountsConfig.h"
#include "services/accounts/Database.h"

namespace orva::accounts {

struct MailError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Queues a mail inside the caller's transaction, so the mail exists exactly when the change that
// needs it was committed. Throws MailError for an address that cannot be mailed.
void QueueMail(AccountStoreTx& tx, const std::string& recipient, const std::string& subject,
               const std::string& body);
// Mails not yet sent, oldest first (all mails when `includeSent`).
std::vector<Mail> ListMails(Database& db, bool includeSent);

// Sends queued mails through an SMTP relay (libcurl) on its own thread, when one is configured.
class SmtpSender {
  public:
    SmtpSender(Database& db, SmtpSettings settings);
    ~SmtpSender();
    void start();
    void stop();
    void wake();            // a mail was just queued
    int sendPendingOnce();  // returns how many were sent

  private:
    bool sendOne(const Mail& m, std::string* error);
    void run();

    std::unique_ptr<AccountStore> store_;
    SmtpSettings settings_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false, woken_ = false;
};

}  // namespace orva::accounts
