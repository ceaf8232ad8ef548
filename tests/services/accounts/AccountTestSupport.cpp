// AccountTestSupport.cpp -- service start-up over SQLite or a private PostgreSQL, and blocking sends.
#include "AccountTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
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

// Creates a new, uniquely named directory under the system's temp path and returns its path, or an
// empty string when that fails.
std::string MakeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in the buffer it is given, so it needs this writable local
    // string; the pointer it returns points into that buffer and is copied before the buffer dies.
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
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
    // Reaches only the SQLite store, through start(); the PostgreSQL branch does not read it.
    c.fullSync = false;
    return c;
}

namespace {

// Drives the client on the calling thread until the callback has filled `out`. Giving up yields a
// made-up response with transportError set, so callers check it just like a network failure.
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

// The server goes first because it was given the database whose file lives in dir_. With
// PostgreSQL dir_ stays empty and nothing is removed.
ServiceUnderTest::~ServiceUnderTest() {
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// Opens the store, hands it to a new server, binds, and only then fills `asset`, so url() is of
// use only after this returned true.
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
    // The log callback holds its own share of the mutex and lines rather than `this`, so both live
    // as long as the callback does.
    server_ = std::make_unique<accounts::AccountServer>(std::move(db), config_,
                                                        [log = log_](const std::string& line) {
                                                            std::lock_guard<std::mutex> lock(log->first);
                                                            log->second.push_back(line);
                                                        });
    // Port 0 lets the system pick a free port, so the real one is known only after a successful
    // start: with 40123 the client's path becomes host:40123 followed by basePath.
    if (!server_->start("127.0.0.1", 0, why)) return false;
    asset.PhpHostPath = "http://127.0.0.1:" + std::to_string(server_->port()) + config_.basePath;
    asset.SecretKey = config_.secret;
    asset.RequiredEmailVerification = false;
    return true;
}

// Returns a copy made under the lock, so a test can walk it while the service keeps logging.
std::vector<std::string> ServiceUnderTest::logLines() {
    std::lock_guard<std::mutex> lock(log_->first);
    return log_->second;
}

// Runs the statement in a transaction of its own; if the query throws, commit is never reached.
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
    // sin_port was left zero, so the system chose the port; getsockname writes it back into `a`.
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, once the listener and port are set. Sessions are served on this one thread, so
    // a second client waits until the first session ends.
    thread_ = std::thread([this] {
        for (int c; (c = ::accept(listener_, nullptr, nullptr)) >= 0;) serve(c);
    });
}

// Shutting the listener down wakes the blocked accept, whose negative result ends the thread's
// loop. A session still open delays the join until its client quits or disconnects.
FakeSmtpRelay::~FakeSmtpRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
}

// On a time-out `out` still receives the partial transcript and the result is false. done_ is
// never cleared, so calls after the first finished session do not wait for another.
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
        // One read may hold several lines or a part of one: "DATA\r\nSub" handles DATA and keeps
        // "Sub" for the next read.
        while ((eol = buffer.find("\r\n")) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                transcript_ += line + "\n";
            }
            // Mail text gets no reply until the lone dot, and a text line reading "QUIT" is not
            // taken as a command.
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
                // Set after the last line was recorded, so a waiting test sees the whole session.
                // A client that drops the connection without QUIT never sets it.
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
    // user and password change only when the answer parses as a sign-in, so a failed attempt
    // leaves acting() with the earlier account.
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

// Each thread builds its client, counts itself ready and spins until all n are; with n = 3 the
// first two wait for the third. Every thread writes only its own slot of the pre-sized vector, so
// no lock is needed.
std::vector<http::HttpResponse> AllAtOnce(
    int n, const std::function<http::HttpResponse(http::HttpClient& client, int i)>& send) {
    std::vector<http::HttpResponse> answers(static_cast<size_t>(n));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            http::HttpClient c;
            ++ready;
            while (ready.load() < n) std::this_thread::yield();
            answers[static_cast<size_t>(i)] = send(c, i);
        });
    for (auto& t : threads) t.join();
    return answers;
}

// Winners must carry the same status as `plain` too; only their body may differ. Mismatches are
// recorded with their index and counting goes on.
int WinnersAmong(const std::vector<http::HttpResponse>& answers, const http::HttpResponse& plain) {
    int winners = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i].status, plain.status);
        if (answers[i].body == "success")
            ++winners;
        else
            EXPECT_EQ(answers[i].body, plain.body);
    }
    return winners;
}

}  // namespace orva::testing
