// Outbox.cpp -- the outbox table and its SMTP sender.
#include "services/accounts/Outbox.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace orva::accounts {
namespace {

// Stores outgoing mail as rows and delivers it later from a background thread. QueueMail() only
// checks a mail and inserts it in the caller's transaction. run() then works in rounds:
// sendPendingOnce() reads the unsent mails, claims them one at a time, passes each to the relay
// through sendOne() and records the result. wake() cuts the pause between rounds short. mutex_
// guards only the flags stopping_ and woken_, so it is not held while mail goes out.
constexpr int kMaxAttempts = 10;
constexpr int64_t kClaimSeconds = 120;  // well past the SMTP time-out: a sender that died frees it

int64_t NowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// The shortest address accepted looks like "a@b": one "@" with something on both sides. Spaces,
// control characters, brackets and separators are refused because sendOne() puts the address
// between "<" and ">" in the header and the envelope.
bool MailableAddress(const std::string& a) {
    if (a.size() < 3 || a.size() > 254 || HasLineBreak(a)) return false;
    size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    for (char c : a)
        if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == ',' || c == ';')
            return false;
    return true;
}

struct Upload {
    std::string data;
    size_t offset = 0;
};

// libcurl calls this until it returns 0, which ends the upload. With 20 bytes of data and offset
// 16, a large buffer gets the last 4 bytes and the next call returns 0.
size_t ReadUpload(char* ptr, size_t size, size_t nmemb, void* user) {
    auto* u = static_cast<Upload*>(user);
    size_t n = std::min(size * nmemb, u->data.size() - u->offset);
    std::memcpy(ptr, u->data.data() + u->offset, n);
    u->offset += n;
    return n;
}

}  // namespace

void QueueMail(AccountStoreTx& tx, const std::string& recipient, const std::string& subject,
               const std::string& body) {
    if (!MailableAddress(recipient)) throw MailError("address cannot be mailed");
    // A line break would end the Subject header early and turn the rest into further headers.
    if (HasLineBreak(subject)) throw MailError("subject with a line break");
    tx.InsertMail(recipient, subject, body, NowSeconds());
}

std::vector<Mail> ListMails(Database& db, bool includeSent) {
    auto store = MakeSqlAccountStore(db);
    auto tx = store->Begin();
    auto mails = tx->Mails(includeSent);
    tx->Commit();
    return mails;
}

SmtpSender::SmtpSender(Database& db, SmtpSettings settings)
    : store_(MakeSqlAccountStore(db)), settings_(std::move(settings)) {}

SmtpSender::~SmtpSender() {
    stop();
}

void SmtpSender::start() {
    // Assigning to a thread that is still joinable would terminate the process, so a second
    // start() does nothing.
    if (settings_.url.empty() || thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void SmtpSender::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SmtpSender::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

void SmtpSender::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        try {
            sendPendingOnce();
        } catch (const std::exception&) {
            // storage trouble: try again on the next round
        }
        lock.lock();
        // The predicate is tested before sleeping, so a wake() that came during the round starts
        // the next one at once.
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_ || woken_; });
        woken_ = false;
    }
}

int SmtpSender::sendPendingOnce() {
    int sent = 0;
    std::vector<Mail> pending;
    {
        auto tx = store_->Begin();
        pending = tx->Mails(false);
        tx->Commit();
    }
    for (const Mail& m : pending) {
        if (m.attempts >= kMaxAttempts) continue;
        {
            auto tx = store_->Begin();
            int64_t now = NowSeconds();
            // The claim is committed before the relay is contacted, so other senders can see it
            // and no transaction stays open during the network exchange.
            bool mine = tx->ClaimMail(m.id, now, now + kClaimSeconds);
            tx->Commit();
            if (!mine) continue;
        }
        std::string error;
        bool ok = sendOne(m, &error);
        auto tx = store_->Begin();
        if (ok) {
            // The body holds a key or link; once the relay has it, the spool keeps no copy.
            tx->MarkMailSent(m.id, NowSeconds());
            ++sent;
        } else {
            tx->MarkMailFailed(m.id, error);
        }
        tx->Commit();
    }
    return sent;
}

bool SmtpSender::sendOne(const Mail& m, std::string* error) {
    CURL* curl = curl_easy_init();
    if (!curl) return *error = "curl init failed", false;
    Upload up;
    up.data = "To: <" + m.recipient + ">\r\nFrom: <" + settings_.from + ">\r\nSubject: " + m.subject +
              "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    // Each "\r" is dropped and each "\n" writes its own, so "a\r\nb" and "a\nb" both go out as
    // "a\r\nb".
    for (char c : m.body) {  // normalise bare line feeds to CRLF as SMTP wants
        if (c == '\n')
            up.data += "\r\n";
        else if (c != '\r')
            up.data += c;
    }
    up.data += "\r\n";
    std::string from = "<" + settings_.from + ">", to = "<" + m.recipient + ">";
    curl_slist* rcpt = curl_slist_append(nullptr, to.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl keeps only the pointer to this list, so it must stay allocated until the transfer is
    // over.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!settings_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
        // Makes the transfer fail when the relay offers no TLS, rather than send the password in
        // clear text.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return *error = curl_easy_strerror(rc), false;
    return true;
}

}  // namespace orva::accounts
