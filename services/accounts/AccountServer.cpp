// AccountServer.cpp -- the HTTP front: routing, worker pools, cookies, client address and the request log.
#include "services/accounts/AccountServer.h"

#include <arpa/inet.h>
#include <sched.h>

#include <algorithm>

#include "services/accounts/HttpServer.h"
#include "services/accounts/Outbox.h"
#include "services/accounts/Schema.h"
#include "services/accounts/WorkerPool.h"

namespace orva::accounts {
namespace {

// Carries requests from the HTTP loop to AccountService and sends the replies back. start migrates
// the store, binds the port, builds the service, the mail sender and two worker pools, and then
// lets the HTTP server run. route moves a request to a general worker, which finds the script by
// path, checks method and form, and either calls serve itself or passes password work to the
// hashing pool. serve turns the service's reply into a response, a cookie and log lines. The path
// map and the configuration are filled before the HTTP server starts and only read afterwards, so
// workers share them without a lock.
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

// Returns the value of the first session cookie, or an empty string. With "S=" as key and "a=1;
// S=xy" as header, the pair at 0 fails, the separators are skipped to 5, and substr(7, 2) gives
// "xy".
std::string SessionFromCookies(const std::string& header) {
    std::string key = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        // The name is compared only at the start of a pair, so a cookie whose name merely ends in
        // the session name does not match. After trailing separators at equals header.size(), a
        // position compare still accepts.
        if (header.compare(at, key.size(), key) == 0)
            return header.substr(at + key.size(), end - at - key.size());
        at = end;
    }
    return "";
}

HttpResponse Text(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// inet_pton takes only a bare numeric address, so a host name, a port suffix or blanks around the
// address fail. The 16 bytes have room for either family.
bool IpAddress(const std::string& s) {
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// More hashes at once than cores the process may run on only thrash the caches and switch
// threads: one per core. Under synchronous=FULL a sign-in then waits for its session's fsync on
// that thread, so one spare per core keeps the core hashing meanwhile.
int HashThreads(int configured, bool fullSync) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return configured;
    // With 8 configured and 4 cores allowed this gives 4 threads, or 8 under full sync; with 3
    // configured it gives 3 in both cases.
    return std::max(1, std::min(configured, (fullSync ? 2 : 1) * CPU_COUNT(&set)));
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
    // The comma expression first stores the message and then yields false as the result, so error
    // must point to a string.
    if (config_.secret.empty()) return *error = "no request-hash secret configured", false;
    try {
        MigrateSchema(*db_, log_);
    } catch (const std::exception& e) {
        return *error = e.what(), false;
    }
    HttpServerLimits limits;
    // The floors apply when a setting is zero or negative: a connection limit of 0 becomes 1, and
    // a request timeout of 0 becomes 100 ms.
    limits.maxConnections = std::max(1, config_.maxConnections);
    limits.maxConnectionsPerAddress = std::max(1, config_.maxConnectionsPerAddress);
    limits.requestDeadlineMs = std::max(100, config_.requestTimeoutMs);
    limits.idleKeepAliveMs = std::max(100, config_.keepAliveSeconds * 1000);
    limits.writeDeadlineMs = limits.requestDeadlineMs;
    limits.maxBodyBytes = config_.maxBodyBytes;
    http_ = std::make_unique<HttpServer>(
        limits, [this](HttpRequest&& req, HttpReply reply) { route(std::move(req), std::move(reply)); });
    if (!http_->bind(host, port, error)) return false;
    port_ = http_->port();
    // This has to happen after bind, which settles the real port when 0 was asked for, and before
    // the service is built, because AccountService takes its own copy of the configuration. A
    // wildcard host cannot serve as a link target, so loopback stands in for it.
    if (config_.publicUrl.empty()) {
        std::string shown = host == "0.0.0.0" || host.empty() ? "127.0.0.1" : host;
        config_.publicUrl = "http://" + shown + ":" + std::to_string(port_) + config_.basePath;
    }
    service_ = std::make_unique<AccountService>(*db_, config_);
    smtp_ = std::make_unique<SmtpSender>(*db_, config_.smtp);
    // The hook keeps a plain pointer to the sender. stop ends the pools whose jobs use it before
    // the members are destroyed.
    service_->setMailQueuedHook([s = smtp_.get()] { s->wake(); });
    smtp_->start();
    for (const auto& [script, name] : config_.scripts) byPath_[config_.scriptPath(script)] = script;
    // Each open connection has at most one request in flight, so the connection cap bounds this queue.
    workers_ = std::make_unique<WorkerPool>(std::max(2, config_.httpThreads),
                                            static_cast<size_t>(limits.maxConnections));
    // Password hashes run on their own lower-priority threads with a bounded queue: a flood of
    // sign-ins is answered "busy" while every other request keeps its share of the core.
    hashWorkers_ =
        std::make_unique<WorkerPool>(HashThreads(service_->hasher().maxConcurrent(), config_.fullSync),
                                     static_cast<size_t>(std::max(0, config_.maxWaitingHashes)), 5);
    // The HTTP server starts last because route uses the path map, the service and both pools
    // without testing that they exist.
    http_->start();
    log_("accounts: listening on http://" + host + ":" + std::to_string(port_) + config_.basePath + " (" +
         (db_->dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql") +
         ", argon2id t=" + std::to_string(config_.argon2.opsLimit) +
         " m=" + std::to_string(config_.argon2.memLimitBytes / 1024) + "KiB, " +
         std::to_string(service_->hasher().maxConcurrent()) + " at once)");
    return true;
}

// The destructor calls this too, possibly after an explicit stop or a start that failed half way,
// so each part is tested for null.
void AccountServer::stop() {
    // Requests in flight finish (their writes commit before the answer goes out), then the pools go.
    if (http_) http_->stop();
    if (hashWorkers_) hashWorkers_->stop();
    if (workers_) workers_->stop();
    // The mail sender goes last because jobs in the pools can still queue mail and wake it.
    if (smtp_) smtp_->stop();
}

int AccountServer::connections() const {
    return http_ ? http_->connections() : 0;
}

void AccountServer::renderMetrics(std::string& out) const {
    metrics_.render(out, service_ ? service_->hasher().running() : 0);
}

// Gives the address that the rate limits and the log use. For a peer that is not a configured
// proxy, the forwarding header is ignored altogether.
std::string AccountServer::clientAddress(const HttpRequest& req) const {
    const auto& trusted = config_.trustedProxies;
    auto isTrusted = [&](const std::string& a) {
        return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
    };
    if (!isTrusted(req.remoteAddress)) return req.remoteAddress;
    // The right-most address not added by one of our own proxies is the client; what lies left of
    // it was written by the client and proves nothing.
    const std::string& chain = req.header("x-forwarded-for");
    std::string address = req.remoteAddress;
    size_t end = chain.size();
    // Reads the list from the right. With proxies P and Q trusted, peer P and the header "X, C,
    // Q", Q is trusted and the walk goes on, C is not and becomes the result, and X is never
    // looked at.
    while (end > 0) {
        size_t start = chain.rfind(',', end - 1);
        size_t from = start == std::string::npos ? 0 : start + 1;
        std::string hop = chain.substr(from, end - from);
        // A hop of blanks only ends up empty: the first search gives npos, which erases
        // everything, and in the next line npos + 1 wraps to 0.
        hop.erase(0, hop.find_first_not_of(" \t"));
        hop.erase(hop.find_last_not_of(" \t") + 1);
        // An unreadable hop ends the walk. The address kept is then the last trusted hop, or the
        // peer itself if there was none.
        if (!IpAddress(hop)) break;
        address = hop;
        if (!isTrusted(hop)) break;
        if (start == std::string::npos) break;
        end = start;
    }
    return address;
}

// The shared pointer lets the job be copied without copying the request body.
void AccountServer::route(HttpRequest&& req, std::function<void(HttpResponse)> answer) {
    // On the loop thread: everything that touches the store or the hash moves to a worker.
    auto shared = std::make_shared<HttpRequest>(std::move(req));
    auto arrived = AccountMetrics::Clock::now();
    bool queued = workers_->submit([this, shared, answer, arrived] {
        const HttpRequest& req = *shared;
        std::string address = clientAddress(req);
        auto it = byPath_.find(req.path);
        const char* label = req.path == config_.verifyPath() ? "verify"
                            : it == byPath_.end()             ? "unknown"
                                                              : ScriptLabel(it->second);
        // Latency runs from arrival, so time spent waiting in either queue is included. The label
        // points to a string literal and therefore outlives the job.
        std::function<void(HttpResponse)> reply = [this, answer, arrived, label](HttpResponse res) {
            metrics_.answered(label, arrived);
            answer(std::move(res));
        };
        // The mailed link carries its key in the query string, so it is handled before the rule
        // that scripts need POST. A query that does not parse becomes an empty key, which
        // verifyEmail refuses.
        if (req.path == config_.verifyPath()) {
            std::string error;
            auto query = ParseForm(req.query, FormLimits{}, &error);
            ServiceReply r = service_->verifyEmail(query ? query->get("key") : std::string());
            log_("accounts: verify " + r.outcome + " from " + address);
            return reply(Text(r.status, r.body));
        }
        if (it == byPath_.end()) {
            log_("accounts: unknown path from " + address);
            return reply(Text(404, "unknown script"));
        }
        ServiceRequest sr;
        sr.script = it->second;
        sr.remoteAddress = address;
        sr.sessionToken = SessionFromCookies(req.header("cookie"));
        if (req.method == "POST") {
            const std::string& type = req.header("content-type");
            // rfind with position 0 is a prefix test, so a charset parameter after the type is
            // accepted, as is a missing header.
            if (!type.empty() && type.rfind("application/x-www-form-urlencoded", 0) != 0) {
                log_(std::string("accounts: ") + ScriptLabel(sr.script) + " bad-content-type from " +
                     address);
                return reply(Text(400, "expected a url-encoded form"));
            }
            FormLimits limits;
            // One field may be as large as the whole body allows, which leaves the body limit as
            // the only bound on its size.
            limits.maxValueBytes = config_.maxBodyBytes;
            std::string error;
            auto form = ParseForm(req.body, limits, &error);
            if (!form) {
                log_(std::string("accounts: ") + ScriptLabel(sr.script) + " malformed from " + address);
                return reply(Text(400, error));
            }
            sr.form = std::move(*form);
        } else if (req.method != "GET" || sr.script != Script::GetIP) {
            return reply(Text(405, "use POST"));
        }
        if (!AccountService::MayHashPassword(sr)) return serve(std::move(sr), reply);
        // The request is shared with the job, not moved into it, because the refusal branch below
        // still reads its script.
        auto job = std::make_shared<ServiceRequest>(std::move(sr));
        auto queuedAt = AccountMetrics::Clock::now();
        // Counted before submit, since a free thread may start the job before submit returns.
        metrics_.hashQueued();
        if (!hashWorkers_->submit([this, job, reply, queuedAt] {
                metrics_.hashStarted(queuedAt);
                serve(std::move(*job), reply);
            })) {
            metrics_.hashRefused();
            log_(std::string("accounts: ") + ScriptLabel(job->script) + " busy from " + address);
            reply(Text(503, "server busy, try again"));
        }
    });
    if (!queued) answer(Text(503, "server busy, try again"));
}

// Runs on whichever pool called it. An exception is logged and answered without its text, so
// internal details do not reach the client.
void AccountServer::serve(ServiceRequest sr, const std::function<void(HttpResponse)>& reply) {
    ServiceReply r;
    try {
        r = service_->handle(sr);
    } catch (const std::exception&) {
        log_("accounts: internal error");
        return reply(Text(500, "internal error"));
    }
    HttpResponse res = Text(r.status, std::move(r.body));
    // The cookie has no expiry of its own, so the client drops it when its session ends; the limit
    // on the server is the one newSession stores.
    if (!r.newSessionToken.empty())
        res.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + r.newSessionToken +
                                                   "; Path=" + config_.basePath +
                                                   "; HttpOnly; SameSite=Strict");
    log_(std::string("accounts: ") + ScriptLabel(sr.script) + " " + r.outcome + " from " + sr.remoteAddress);
    if (!r.audit.empty()) log_("accounts: audit " + r.audit + " from " + sr.remoteAddress);
    reply(std::move(res));
}

}  // namespace orva::accounts
