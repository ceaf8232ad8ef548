// AccountTestSupport.h -- starts the account service on 127.0.0.1 over a throw-away store (SQLite
// file or a private PostgreSQL server) and drives it through the game's own request helpers.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/account/AccountRequests.h"
#include "game/account/vg_LoginProDataBase.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/Outbox.h"
#include "services/http/HttpClient.h"
#include "tests/support/PostgresServerProcess.h"

namespace orva::testing {

using orva::test::FreshPostgresDatabase;

std::string MakeTempDir(const std::string& prefix);

// Small argon2 costs and generous limits, so tests stay fast; each test tightens what it probes.
accounts::AccountsConfig TestConfig();

// Sends one request and waits for its answer, polling like the game's main loop.
http::HttpResponse Send(http::HttpClient& client, const std::string& url, const http::HttpForm& form);
http::HttpResponse Get(http::HttpClient& client, const std::string& url);

// Just enough SMTP to take mails, one connection after the other, and keep what was sent.
class FakeSmtpRelay {
  public:
    FakeSmtpRelay();
    ~FakeSmtpRelay();
    int port() const { return port_; }
    // Waits for the first finished session; `out` gets everything said so far.
    bool waitForMail(std::string& out);
    int mails() const { return mails_.load(); }

  private:
    void serve(int connection);

    int listener_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string transcript_;
    std::atomic<bool> done_{false};
    std::atomic<int> mails_{0};
};

// The service plus what a test needs to reach it like the game does.
class ServiceUnderTest {
  public:
    // backend: "sqlite" or "postgres". `start()` returns false with `why` set when it cannot run.
    ServiceUnderTest(std::string backend, accounts::AccountsConfig config = TestConfig());
    ~ServiceUnderTest();
    bool start(std::string* why);

    game::vg_LoginProDataBase asset;  // the client's configuration, pointing at this service
    std::string url(game::vg_LoginProDataBase::URLType t) const { return asset.GetUrl(t); }
    accounts::AccountServer& server() { return *server_; }
    // A statement straight on the store (bootstrapping staff, checking what was stored).
    accounts::SqlRows sql(const std::string& statement, const std::vector<accounts::SqlValue>& params = {});
    // The service's log lines so far.
    std::vector<std::string> logLines();
    const std::string& directory() const { return dir_; }

  private:
    std::string backend_;
    accounts::AccountsConfig config_;
    std::string dir_;
    std::unique_ptr<accounts::AccountServer> server_;
    std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> log_ =
        std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
};

// One device: its own HTTP client (and so its own session cookie) and the account it signs in to.
struct Player {
    explicit Player(ServiceUnderTest& s) : service(s) {}
    ServiceUnderTest& service;
    http::HttpClient client;
    game::LoginUserInfo user;
    std::string password;

    http::HttpResponse post(game::vg_LoginProDataBase::URLType t, const http::HttpForm& form) {
        return Send(client, service.url(t), form);
    }
    // Registers (active at once) and signs in; returns false when either step did not succeed.
    bool registerAndSignIn(const std::string& name, const std::string& nick, const std::string& pass,
                           const std::string& email = "none");
    http::HttpResponse signIn(const std::string& name, const std::string& pass);
    game::ActingAccount acting() const { return {user.LoginName, password}; }
};

// Runs `send(client, i)` for i in [0, n), each on its own thread and client, all released at once.
std::vector<http::HttpResponse> AllAtOnce(
    int n, const std::function<http::HttpResponse(http::HttpClient& client, int i)>& send);
// Registrations raced for one name or address: returns how many won ("success"); every other answer
// must equal `plain`, what a later registration of the taken name or address hears.
int WinnersAmong(const std::vector<http::HttpResponse>& answers, const http::HttpResponse& plain);

}  // namespace orva::testing
