// AccountTestSupport.cpp -- service start-up over SQLite or a private PostgreSQL, and blocking sends.
#include "AccountTestSupport.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/Wait.h"

namespace orva::testing {
namespace {

const char* kPgBin = "/usr/lib/postgresql/15/bin";

int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// initdb refuses to run as root, so as root the cluster belongs to the "postgres" user.
class PostgresCluster {
  public:
    bool start(std::string* why) {
        if (!std::filesystem::exists(std::string(kPgBin) + "/pg_ctl"))
            return *why = "pg_ctl not installed", false;
        dir_ = MakeTempDir("orva-pg");
        std::string prefix;
        if (::geteuid() == 0) {
            passwd* pw = ::getpwnam("postgres");
            if (!pw) return *why = "running as root and there is no postgres user", false;
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                return *why = "cannot chown temp dir", false;
            prefix = "runuser -u postgres -- ";
        }
        std::string data = dir_ + "/data", log = dir_ + "/log";
        std::string init = prefix + kPgBin + "/initdb -D " + data +
                           " -A trust -U postgres -E UTF8 --no-sync >" + dir_ + "/initdb.out 2>&1";
        if (std::system(init.c_str()) != 0)
            return *why = "initdb failed (see " + dir_ + "/initdb.out)", false;
        ctl_ = prefix + kPgBin + "/pg_ctl -D " + data;
        // Test binaries run in parallel: another may take the free port first, so try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                               " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off";
            std::string run = ctl_ + " -o '" + opts + "' -l " + log + " -w -t 60 start >/dev/null 2>&1";
            if (std::system(run.c_str()) == 0) return started_ = true;
        }
        return *why = "pg_ctl start failed (see " + log + ")", false;
    }
    ~PostgresCluster() {
        if (started_) std::system((ctl_ + " -m immediate -w stop >/dev/null 2>&1").c_str());
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string conninfo(const std::string& db) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + db;
    }

  private:
    std::string dir_, ctl_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace

std::string MakeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

std::optional<std::string> FreshPostgresDatabase(std::string* whyNot) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    static int counter = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (!cluster && failure.empty()) {
        auto c = std::make_unique<PostgresCluster>();
        if (c->start(&failure)) cluster = std::move(c);
    }
    if (!cluster) return *whyNot = failure, std::nullopt;
    std::string name = "orva_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    PGconn* c = PQconnectdb(cluster->conninfo("postgres").c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) *whyNot = PQresultErrorMessage(r);
        PQclear(r);
    } else {
        *whyNot = PQerrorMessage(c);
    }
    PQfinish(c);
    if (!ok) return std::nullopt;
    return cluster->conninfo(name);
}

accounts::AccountsConfig TestConfig() {
    accounts::AccountsConfig c;
    c.secret = "test-secret-4711";
    c.argon2.opsLimit = 1;
    c.argon2.memLimitBytes = 8 * 1024;
    c.maxConcurrentHashes = 4;
    c.limits.signInPerAddressPerMinute = 10000;
    c.limits.failuresPerAccountPer15Minutes = 1000;
    c.limits.failuresPerAddressPer15Minutes = 10000;
    c.limits.registrationsPerAddressPerHour = 10000;
    c.limits.resetsPerAddressPerHour = 10000;
    c.limits.resetsPerAccountPerHour = 1000;
    c.httpThreads = 16;
    c.fullSync = false;
    return c;
}

namespace {

http::HttpResponse Wait(http::HttpClient& client, std::optional<http::HttpResponse>& out) {
    if (!orva::test::WaitFor([&] { return out.has_value(); }, [&] { client.poll(); })) {
        http::HttpResponse timeout;
        timeout.transportError = true;
        timeout.error = "test gave up waiting";
        return timeout;
    }
    return *out;
}

}  // namespace

http::HttpResponse Send(http::HttpClient& client, const std::string& url, const http::HttpForm& form) {
    std::optional<http::HttpResponse> out;
    client.post(url, form, [&](const http::HttpResponse& r) { out = r; });
    return Wait(client, out);
}

http::HttpResponse Get(http::HttpClient& client, const std::string& url) {
    std::optional<http::HttpResponse> out;
    client.get(url, [&](const http::HttpResponse& r) { out = r; });
    return Wait(client, out);
}

ServiceUnderTest::ServiceUnderTest(std::string backend, accounts::AccountsConfig config)
    : backend_(std::move(backend)), config_(std::move(config)) {}

ServiceUnderTest::~ServiceUnderTest() {
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool ServiceUnderTest::start(std::string* why) {
    std::unique_ptr<accounts::Database> db;
    if (backend_ == "postgres") {
        auto conninfo = FreshPostgresDatabase(why);
        if (!conninfo) return false;
        db = accounts::OpenPostgres(*conninfo, 4);
    } else {
        dir_ = MakeTempDir("orva-accounts");
        db = accounts::OpenSqlite(dir_ + "/accounts.db", config_.fullSync);
    }
    server_ = std::make_unique<accounts::AccountServer>(std::move(db), config_,
                                                        [log = log_](const std::string& line) {
                                                            std::lock_guard<std::mutex> lock(log->first);
                                                            log->second.push_back(line);
                                                        });
    if (!server_->start("127.0.0.1", 0, why)) return false;
    asset.PhpHostPath = "http://127.0.0.1:" + std::to_string(server_->port()) + config_.basePath;
    asset.SecretKey = config_.secret;
    asset.RequiredEmailVerification = false;
    return true;
}

std::vector<std::string> ServiceUnderTest::logLines() {
    std::lock_guard<std::mutex> lock(log_->first);
    return log_->second;
}

accounts::SqlRows ServiceUnderTest::sql(const std::string& statement,
                                        const std::vector<accounts::SqlValue>& params) {
    auto tx = server_->database().begin();
    auto rows = tx->query(statement, params);
    tx->commit();
    return rows;
}

FakeSmtpRelay::FakeSmtpRelay() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        for (int c; (c = ::accept(listener_, nullptr, nullptr)) >= 0;) serve(c);
    });
}

FakeSmtpRelay::~FakeSmtpRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
}

bool FakeSmtpRelay::waitForMail(std::string& out) {
    orva::test::WaitFor([&] { return done_.load(); });
    std::lock_guard<std::mutex> lock(mutex_);
    out = transcript_;
    return done_;
}

void FakeSmtpRelay::serve(int c) {
    auto say = [&](const std::string& s) { (void)!::write(c, s.data(), s.size()); };
    say("220 fake ESMTP\r\n");
    std::string buffer;
    bool inData = false;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(c, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t eol;
        while ((eol = buffer.find("\r\n")) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                transcript_ += line + "\n";
            }
            if (inData) {
                if (line == ".") {
                    inData = false;
                    ++mails_;
                    say("250 queued\r\n");
                }
                continue;
            }
            if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                say("250 fake\r\n");
            } else if (line == "DATA") {
                inData = true;
                say("354 go on\r\n");
            } else if (line == "QUIT") {
                say("221 bye\r\n");
                done_ = true;
                ::close(c);
                return;
            } else {
                say("250 ok\r\n");
            }
        }
    }
    ::close(c);
}

http::HttpResponse Player::signIn(const std::string& name, const std::string& pass) {
    using T = game::vg_LoginProDataBase::URLType;
    auto r = post(T::Login, game::AccountRequests::SignIn(name, pass));
    if (auto info = game::AccountAnswers::SignIn(r.body, "")) {
        user = *info;
        password = pass;
    }
    return r;
}

bool Player::registerAndSignIn(const std::string& name, const std::string& nick, const std::string& pass,
                               const std::string& email) {
    using T = game::vg_LoginProDataBase::URLType;
    auto reg = post(T::Register, game::AccountRequests::Registration(service.asset, name, nick, pass, 100,
                                                                     email, "10.0.0.1"));
    if (reg.body.find("success") == std::string::npos) return false;
    return game::AccountAnswers::SignIn(signIn(name, pass).body, "").has_value();
}

}  // namespace orva::testing
