// Outbox.cpp -- the outbox table and its SMTP sender.
#include "services/accounts/Outbox.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace orva::accounts {
namespace {

constexpr int kMaxAttempts = 10;

int64_t NowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

bool MailableAddress(const std::string& a) {
    if (a.size() < 3 || a.size() > 254 || HasLineBreak(a)) return false;
    size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    for (char c : a)
        if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == ',' || c == ';')
            return false;
    return true;
}

struct Upload {
    std::string data;
    size_t offset = 0;
};

size_t ReadUpload(char* ptr, size_t size, size_t nmemb, void* user) {
    auto* u = static_cast<Upload*>(user);
    size_t n = std::min(size * nmemb, u->data.size() - u->offset);
    std::memcpy(ptr, u->data.data() + u->offset, n);
    u->offset += n;
    return n;
}

}  // namespace

void QueueMail(Transaction& tx, const std::string& recipient, const std::string& subject,
               const std::string& body) {
    if (!MailableAddress(recipient)) throw MailError("address cannot be mailed");
    if (HasLineBreak(subject)) throw MailError("subject with a line break");
    tx.query("INSERT INTO outbox (recipient, subject, body, created_at) VALUES (?, ?, ?, ?)",
             {recipient, subject, body, NowSeconds()});
}

std::vector<Mail> ListMails(Database& db, bool includeSent) {
    auto tx = db.begin();
    auto rows = tx->query(
        std::string("SELECT id, recipient, subject, body, created_at, sent_at, attempts, last_error "
                    "FROM outbox ") +
        (includeSent ? "" : "WHERE sent_at IS NULL ") + "ORDER BY id");
    tx->commit();
    std::vector<Mail> out;
    for (const auto& r : rows) {
        Mail m;
        m.id = r.integer(0);
        m.recipient = r.text(1);
        m.subject = r.text(2);
        m.body = r.text(3);
        m.createdAt = r.integer(4);
        m.sent = r.cells[5].has_value();
        m.attempts = static_cast<int>(r.integer(6));
        m.lastError = r.text(7);
        out.push_back(std::move(m));
    }
    return out;
}

SmtpSender::SmtpSender(Database& db, SmtpSettings settings) : db_(db), settings_(std::move(settings)) {}

SmtpSender::~SmtpSender() {
    stop();
}

void SmtpSender::start() {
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
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_ || woken_; });
        woken_ = false;
    }
}

int SmtpSender::sendPendingOnce() {
    int sent = 0;
    for (const Mail& m : ListMails(db_, false)) {
        if (m.attempts >= kMaxAttempts) continue;
        std::string error;
        bool ok = sendOne(m, &error);
        auto tx = db_.begin();
        if (ok) {
            // The body holds a key or link; once the relay has it, the spool keeps no copy.
            tx->query("UPDATE outbox SET sent_at = ?, body = '', attempts = attempts + 1 WHERE id = ?",
                      {NowSeconds(), m.id});
            ++sent;
        } else {
            tx->query("UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?",
                      {error, m.id});
        }
        tx->commit();
    }
    return sent;
}

bool SmtpSender::sendOne(const Mail& m, std::string* error) {
    CURL* curl = curl_easy_init();
    if (!curl) return *error = "curl init failed", false;
    Upload up;
    up.data = "To: <" + m.recipient + ">\r\nFrom: <" + settings_.from + ">\r\nSubject: " + m.subject +
              "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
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
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!settings_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return *error = curl_easy_strerror(rc), false;
    return true;
}

}  // namespace orva::accounts
