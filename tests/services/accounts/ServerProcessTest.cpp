// orva-server as a child process: a write answered "success" survives a kill, SIGTERM stops cleanly,
// the request log holds no password, and the outbox command prints queued mails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AccountTestSupport.h"
#include "tests/support/Wait.h"

namespace orva::testing {
namespace {

using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;
namespace Ans = game::AccountAnswers;

// Runs the real server binary as a child and talks to it over HTTP, its log file and its command
// line. Starting forks the child, waits until the log names the port and returns it; stopping
// sends a signal and reaps the child. The config and data folders stay the same across runs, so a
// restart finds what the killed run wrote. The fixture below owns one such process and an asset,
// whose host path has to be set again after each start because the port changes.
class ServerProcess {
  public:
    explicit ServerProcess(std::string dir) : dir_(std::move(dir)) {
        std::ofstream(dir_ + "/config.json") << R"({"accounts": {"secret": "crash-test-secret",
            "argon2": {"opsLimit": 1, "memLimitKiB": 8}, "emailVerification": "always"}})";
    }
    ~ServerProcess() { kill(SIGKILL); }

    // Starts the server on a free port; returns the port, or 0 when it did not come up.
    int start() {
        // A new file for each run, because the parent may read the log before the child has opened
        // it and would find the previous run's port in a reused file.
        logFile_ = dir_ + "/log-" + std::to_string(++runs_) + ".txt";
        pid_ = ::fork();
        if (pid_ == 0) {
            std::freopen(logFile_.c_str(), "w", stdout);
            std::freopen(logFile_.c_str(), "a", stderr);
            ::execl(ORVA_SERVER_BINARY, ORVA_SERVER_BINARY, "--config", (dir_ + "/config.json").c_str(),
                    "--data", (dir_ + "/data").c_str(), "--no-room", "--no-chat", "--http-port", "0",
                    "--bind", "127.0.0.1", static_cast<char*>(nullptr));
            // Reached only when execl fails. The forked copy of the test process must end here,
            // without the parent's exit handlers, or it would go on running tests itself.
            std::_Exit(127);
        }
        int port = 0;
        orva::test::WaitFor([&] {
            std::string log = this->log();
            size_t at = log.find("listening on http://127.0.0.1:");
            if (at != std::string::npos) port = std::atoi(log.c_str() + at + 30);
            return port != 0;
        });
        return port;
    }
    // Sends the signal and reaps the child; returns its wait status.
    int kill(int sig) {
        // Makes a second call harmless, such as the destructor's after a test's own kill. Without
        // it, pid -1 would send the signal to every process this user may signal.
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        // Blocks until the child is gone, so a following start never meets the old process on the
        // same data folder.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    std::string log() const {
        std::ifstream in(logFile_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the binary a second time on the same config and data folder, while the server may be
    // up, and returns stdout and stderr together.
    std::string runCommand(const std::string& args) {
        std::string cmd = std::string(ORVA_SERVER_BINARY) + " --config " + dir_ + "/config.json --data " +
                          dir_ + "/data " + args + " 2>&1";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[4096];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) ::pclose(p);
        return out;
    }

  private:
    std::string dir_, logFile_;
    pid_t pid_ = -1;
    int runs_ = 0;
};

class ServerProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempDir("orva-server-test");
        server_ = std::make_unique<ServerProcess>(dir_);
        // Has to equal the secret in the config.json that ServerProcess writes.
        asset_.SecretKey = "crash-test-secret";
        asset_.RequiredEmailVerification = true;
    }
    void TearDown() override {
        // Kills the child first, so nothing writes into the folder while it is removed.
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    void pointAt(int port) { asset_.PhpHostPath = "http://127.0.0.1:" + std::to_string(port) + "/orva/"; }
    http::HttpResponse post(http::HttpClient& c, T t, const http::HttpForm& f) {
        return Send(c, asset_.GetUrl(t), f);
    }

    std::string dir_;
    std::unique_ptr<ServerProcess> server_;
    game::vg_LoginProDataBase asset_;
};

TEST_F(ServerProcessTest, AnsweredWritesSurviveAKill) {
    int port = server_->start();
    ASSERT_GT(port, 0) << server_->log();
    pointAt(port);
    http::HttpClient client;
    auto reg = Req::Registration(asset_, "durable", "Dura", "hunter22", 0, "d@example.org", "");
    ASSERT_EQ(post(client, T::Register, reg).body, "success");
    // The data folder and the store (hashes, e-mails, mailed links) are the owner's only.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(dir_ + "/data").permissions() & fs::perms::all, fs::perms::owner_all);
    // The server still has the database open at this point, so the write-ahead log exists beside
    // it and must be as private.
    for (const char* file : {"/data/orva.db", "/data/orva.db-wal"})
        EXPECT_EQ(fs::status(dir_ + file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << file;
    // Activation through the outbox command, as a local user would do it.
    std::string outbox = server_->runCommand("accounts outbox");
    size_t at = outbox.find("http://");
    ASSERT_NE(at, std::string::npos) << outbox;
    ASSERT_EQ(Get(client, outbox.substr(at, outbox.find('\n', at) - at)).status, 200);
    EXPECT_NE(server_->runCommand("accounts set-status durable 2").find("now 2"), std::string::npos);
    EXPECT_NE(server_->runCommand("accounts set-status nobody 1").find("no account"), std::string::npos);

    game::LoginUserInfo user;
    // Each sign-in reads what the round before saved just ahead of the kill: round 1 sees 0 kills
    // and 0 seconds, round 3 sees 2 kills and 120 seconds. The check after the loop covers the
    // third save.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto info = Ans::SignIn(post(client, T::Login, Req::SignIn("durable", "hunter22")).body, "");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Kills, round - 1);
        EXPECT_EQ(info->PlayTime, (round - 1) * 60);
        EXPECT_EQ(info->UserStatus, game::LoginUserInfo::Status::Moderator);
        user = *info;
        user.SetNewData(10, 1, 0);
        ASSERT_EQ(post(client, T::DataBase, Req::StatisticsSave(asset_, user)).body, "success");
        ASSERT_EQ(post(client, T::DataBase, Req::PlayTime(asset_, "durable", 60)).body, "successpt");
        server_->kill(SIGKILL);  // right after the answer
        port = server_->start();
        ASSERT_GT(port, 0) << server_->log();
        pointAt(port);
    }
    auto info = Ans::SignIn(post(client, T::Login, Req::SignIn("durable", "hunter22")).body, "");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Kills, 3);
    EXPECT_EQ(info->Score, 30);
    EXPECT_EQ(info->PlayTime, 180);
}

TEST_F(ServerProcessTest, StopsCleanlyOnSigtermAndLogsNoSecrets) {
    int port = server_->start();
    ASSERT_GT(port, 0) << server_->log();
    pointAt(port);
    http::HttpClient client;
    post(client, T::Register,
         Req::Registration(asset_, "quiet", "Q", "do-not-log-me", 0, "q@example.org", ""));
    // The mailed link was never opened, so this sign-in is turned away as not active.
    post(client, T::Login, Req::SignIn("quiet", "do-not-log-me"));
    int status = server_->kill(SIGTERM);
    // Death by the signal itself would not count as WIFEXITED, so this shows that the server
    // caught SIGTERM and left on its own with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string log = server_->log();
    EXPECT_NE(log.find("accounts: register success"), std::string::npos) << log;
    EXPECT_NE(log.find("accounts: login not-active"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("do-not-log-me"), std::string::npos);
    EXPECT_EQ(log.find("crash-test-secret"), std::string::npos);
}

}  // namespace
}  // namespace orva::testing
