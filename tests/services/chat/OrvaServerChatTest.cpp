// orva-server as a process: flags, config section, the listening log line, history across a restart.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/services/chat/RawChatClient.h"
#include "tests/support/TempDir.h"

using orva::testing::RawChatClient;
using namespace orva::net;
using namespace orva::net::chat;

namespace {

// Runs orva-server with the given flags; Port() is the chat port its log line names (0 if none).
class ServerProcess {
  public:
    // The wait ends at the chat line; it is long only for a loaded machine, which starts slowly.
    explicit ServerProcess(std::vector<std::string> args, int waitMs = 20000) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(ORVA_SERVER_BINARY)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(ORVA_SERVER_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // Reads the log until the chat line, the end of the output, or a time-out.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        std::string pending;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            log_.append(buf, static_cast<size_t>(n));
            auto at = log_.find("chat: listening on tcp ");
            auto eol = at == std::string::npos ? at : log_.find('\n', at);
            if (eol != std::string::npos) {
                auto line = log_.substr(at, eol - at);
                port_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
                break;
            }
        }
    }
    // Sends SIGTERM and returns the exit status.
    int Stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~ServerProcess() {
        Stop();
        if (out_ >= 0) ::close(out_);
    }
    int Port() const { return port_; }
    const std::string& Log() const { return log_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string log_;
};

// Chat only, on loopback, with the config file and the data folder inside `dir`.
std::vector<std::string> ChatOnlyArgs(const orva::test::TempDir& dir, const char* configJson) {
    auto config = dir / "orva.json";
    std::ofstream(config) << configJson;
    return {"--config",    config.string(), "--data", (dir / "data").string(), "--no-room", "--no-accounts",
            "--chat-port", "0",             "--bind", "127.0.0.1"};
}

// The history of Lobby as a new subscriber of a freshly started server reads it (up to `fetch`).
ValueArray HistoryAfterRestart(const std::vector<std::string>& args, int fetch) {
    ServerProcess server(args);
    EXPECT_GT(server.Port(), 0) << server.Log();
    RawChatClient b(server.Port());
    EXPECT_TRUE(b.Login("bob"));
    b.Send(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value("Lobby")})}, {"history", Value(int32_t(fetch))}});
    auto r = b.Expect(ChatOp::SubscribeResult);
    EXPECT_TRUE(r);
    if (!r) return {};
    auto entry = FieldArray(r->body, "results")->at(0).get<ValueTable>();
    ValueArray messages = *FieldArray(entry, "messages");
    EXPECT_EQ(server.Stop(), 0);
    return messages;
}

}  // namespace

TEST(OrvaServerChat, ServesOnTheChosenPortAndKeepsHistoryAcrossARestart) {
    const orva::test::TempDir dir("orva-server-chat");
    auto args = ChatOnlyArgs(dir, R"({"chat": {"appIds": ["test-app"], "historyPerChannel": 2}})");
    {
        ServerProcess server(args);
        ASSERT_GT(server.Port(), 0) << server.Log();
        RawChatClient a(server.Port());
        ASSERT_TRUE(a.Login("alice"));
        ASSERT_TRUE(a.Join({"Lobby"}));
        for (auto* m : {"one", "two", "three"}) a.Publish("Lobby", Value(m));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.Expect(ChatOp::Messages));
        EXPECT_FALSE(RawChatClient(server.Port()).Login("bob", "unknown-app"));
        EXPECT_EQ(server.Stop(), 0);
    }
    EXPECT_EQ(HistoryAfterRestart(args, 10), (ValueArray{Value("two"), Value("three")}));
}

TEST(OrvaServerChat, NoChatLeavesTheServiceOut) {
    const orva::test::TempDir dir("orva-server-nochat");
    ServerProcess server({"--data", dir.str(), "--no-room", "--no-accounts", "--no-chat", "--chat-port", "0"},
                         500);
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(server.Log().find("chat:"), std::string::npos) << server.Log();
    server.Stop();
}

// SIGTERM right after the last delivery: the queued history writes still land before the exit.
TEST(OrvaServerChat, StoppingWritesTheQueuedHistoryFirst) {
    const orva::test::TempDir dir("orva-server-chat-flush");
    auto args = ChatOnlyArgs(dir, R"({"chat": {"appIds": ["test-app"], "historyPerChannel": 500,
                                      "messagesPerSecond": 100000, "burstMessages": 100000}})");
    constexpr int kMessages = 400;
    {
        ServerProcess server(args);
        ASSERT_GT(server.Port(), 0) << server.Log();
        RawChatClient a(server.Port());
        ASSERT_TRUE(a.Login("alice"));
        ASSERT_TRUE(a.Join({"Lobby"}));
        for (int i = 0; i < kMessages; ++i) a.Publish("Lobby", Value(int32_t(i)));
        for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(a.Expect(ChatOp::Messages)) << i;
        EXPECT_EQ(server.Stop(), 0);
    }
    ValueArray want;
    for (int i = 0; i < kMessages; ++i) want.emplace_back(int32_t(i));
    EXPECT_EQ(HistoryAfterRestart(args, kMessages), want);
}
