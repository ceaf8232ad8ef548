// AccountServer.cpp -- cpp-httplib binding: limits, cookies, routing and the request log.
#include "services/accounts/AccountServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "services/accounts/Outbox.h"
#include "services/accounts/Schema.h"

namespace orva::accounts {
namespace {

// cpp-httplib listens with a backlog of 5; a burst of new connections then waits on SYN retries
// for seconds. listen() again on the bound socket widens the queue.
class WideBacklogServer : public httplib::Server {
  public:
    void widenBacklog(int n) { ::listen(svr_sock_, n); }
};

const char* ScriptLabel(Script s) {
    switch (s) {
        case Script::Login:
            return "login";
        case Script::Register:
            return "register";
        case Script::DataBase:
            return "database";
        case Script::Ranking:
            return "ranking";
        case Script::GetIP:
            return "getip";
        case Script::BanList:
            return "banlist";
        case Script::Ban:
            return "ban";
        case Script::ResetPassword:
            return "reset";
        case Script::ChangePassword:
            return "change-password";
        case Script::RequestUser:
            return "request-user";
        case Script::Support:
            return "support";
    }
    return "?";
}

std::string SessionFromCookies(const std::string& header) {
    std::string key = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        if (header.compare(at, key.size(), key) == 0)
            return header.substr(at + key.size(), end - at - key.size());
        at = end;
    }
    return "";
}

void Text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
}

}  // namespace

AccountServer::AccountServer(std::unique_ptr<Database> db, AccountsConfig config, LogSink log)
    : db_(std::move(db)), config_(std::move(config)), log_(std::move(log)) {
    if (!log_) log_ = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
}

AccountServer::~AccountServer() {
    stop();
}

bool AccountServer::start(const std::string& host, int port, std::string* error) {
    if (config_.secret.empty()) return *error = "no request-hash secret configured", false;
    try {
        MigrateSchema(*db_);
    } catch (const std::exception& e) {
        return *error = e.what(), false;
    }
    http_ = std::make_unique<WideBacklogServer>();
    int threads = std::max(4, config_.httpThreads);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Without TCP_NODELAY a keep-alive client waits on delayed ACKs for every small answer.
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(config_.maxBodyBytes);
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(5);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    // The library's default adds SO_REUSEPORT, which lets a second server bind a port in use and share
    // its traffic; keep only SO_REUSEADDR so that restarts still bind at once.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    port_ = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (port_ <= 0) {
        port_ = 0;
        return *error = "cannot bind TCP " + host + ":" + std::to_string(port), false;
    }
    static_cast<WideBacklogServer*>(http_.get())->widenBacklog(1024);
    if (config_.publicUrl.empty()) {
        std::string shown = host == "0.0.0.0" || host.empty() ? "127.0.0.1" : host;
        config_.publicUrl = "http://" + shown + ":" + std::to_string(port_) + config_.basePath;
    }
    service_ = std::make_unique<AccountService>(*db_, config_);
    smtp_ = std::make_unique<SmtpSender>(*db_, config_.smtp);
    service_->setMailQueuedHook([s = smtp_.get()] { s->wake(); });
    smtp_->start();
    route();
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // The library's stop() does nothing until its loop has started, so a stop right after start
    // would leave the loop (and our join) running for ever: start() returns once it runs.
    for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log_("accounts: listening on http://" + host + ":" + std::to_string(port_) + config_.basePath + " (" +
         (db_->dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql") +
         ", argon2id t=" + std::to_string(config_.argon2.opsLimit) +
         " m=" + std::to_string(config_.argon2.memLimitBytes / 1024) + "KiB, " +
         std::to_string(service_->hasher().maxConcurrent()) + " at once)");
    return true;
}

void AccountServer::stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();  // the pool finishes requests in flight before this returns
    if (smtp_) smtp_->stop();
}

void AccountServer::route() {
    std::map<std::string, Script> byPath;
    for (const auto& [script, name] : config_.scripts) byPath[config_.scriptPath(script)] = script;
    const std::string verifyPath = config_.verifyPath();
    FormLimits limits;
    limits.maxValueBytes = config_.maxBodyBytes;

    auto handler = [this, byPath, verifyPath, limits](const httplib::Request& req, httplib::Response& res) {
        if (req.path == verifyPath) {
            ServiceReply r = service_->verifyEmail(req.get_param_value("key"));
            log_("accounts: verify " + r.outcome + " from " + req.remote_addr);
            return Text(res, r.status, r.body);
        }
        auto it = byPath.find(req.path);
        if (it == byPath.end()) {
            log_("accounts: unknown path from " + req.remote_addr);
            return Text(res, 404, "unknown script");
        }
        ServiceRequest sr;
        sr.script = it->second;
        sr.remoteAddress = req.remote_addr;
        sr.sessionToken = SessionFromCookies(req.get_header_value("Cookie"));
        if (req.method == "POST") {
            std::string type = req.get_header_value("Content-Type");
            if (!type.empty() && type.rfind("application/x-www-form-urlencoded", 0) != 0) {
                log_(std::string("accounts: ") + ScriptLabel(sr.script) + " bad-content-type from " +
                     req.remote_addr);
                return Text(res, 400, "expected a url-encoded form");
            }
            std::string error;
            auto form = ParseForm(req.body, limits, &error);
            if (!form) {
                log_(std::string("accounts: ") + ScriptLabel(sr.script) + " malformed from " +
                     req.remote_addr);
                return Text(res, 400, error);
            }
            sr.form = std::move(*form);
        } else if (sr.script != Script::GetIP) {
            return Text(res, 405, "use POST");
        }
        ServiceReply r = service_->handle(sr);
        if (!r.newSessionToken.empty())
            res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + r.newSessionToken +
                                             "; Path=" + config_.basePath + "; HttpOnly; SameSite=Strict");
        log_(std::string("accounts: ") + ScriptLabel(sr.script) + " " + r.outcome + " from " +
             req.remote_addr);
        Text(res, r.status, r.body);
    };
    http_->Post(R"(/.*)", handler);
    http_->Get(R"(/.*)", handler);
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413)
            Text(res, 400, "request too large");
        else if (res.body.empty())
            Text(res, res.status, "bad request");
    });
    http_->set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        log_("accounts: internal error");
        Text(res, 500, "internal error");
    });
}

}  // namespace orva::accounts
