// Mails leave through an SMTP relay when one is configured; the embedded service answers where the
// client's own asset points.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AccountTestSupport.h"
#include "services/accounts/EmbeddedAccounts.h"
#include "tests/support/Wait.h"

namespace orva::testing {
namespace {

using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;

// Just enough SMTP to accept one mail and keep what was sent.
class FakeSmtpRelay {
  public:
    FakeSmtpRelay() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }
    ~FakeSmtpRelay() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    bool waitForMail(std::string& out) {
        orva::test::WaitFor([&] { return done_.load(); });
        out = transcript_;
        return done_;
    }

  private:
    void serveOne() {
        int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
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
                transcript_ += line + "\n";
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        say("250 queued\r\n");
                    }
                    continue;
                }
                if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0)
                    say("250 fake\r\n");
                else if (line == "DATA") {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                    done_ = true;
                    ::close(c);
                    return;
                } else
                    say("250 ok\r\n");
            }
        }
        ::close(c);
    }

    int listener_ = -1, port_ = 0;
    std::thread thread_;
    std::string transcript_;
    std::atomic<bool> done_{false};
};

TEST(MailTest, VerificationMailGoesThroughTheRelayAndLeavesNoKeyBehind) {
    FakeSmtpRelay relay;
    auto config = TestConfig();
    config.smtp.url = "smtp://127.0.0.1:" + std::to_string(relay.port());
    config.smtp.from = "accounts@orva.test";
    config.emailVerification = "always";
    ServiceUnderTest svc("sqlite", config);
    std::string why;
    ASSERT_TRUE(svc.start(&why)) << why;
    svc.asset.RequiredEmailVerification = true;
    Player p(svc);
    ASSERT_EQ(
        p.post(T::Register, Req::Registration(svc.asset, "mailme", "M", "password", 0, "m@example.org", ""))
            .body,
        "success");
    std::string transcript;
    ASSERT_TRUE(relay.waitForMail(transcript)) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<m@example.org>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("MAIL FROM:<accounts@orva.test>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("verify?key="), std::string::npos) << transcript;
    std::vector<accounts::Mail> mails;
    orva::test::WaitFor([&] {
        mails = accounts::ListMails(svc.server().database(), true);
        return !mails.empty() && mails[0].sent;
    });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].sent);
    EXPECT_EQ(mails[0].body, "");
    EXPECT_TRUE(accounts::ListMails(svc.server().database(), false).empty());
}

TEST(EmbeddedTest, AnswersWhereTheShippedAssetPointsOnceTheHostIsLoopback) {
    std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/content/data/LoginDataBasePro.json");
    auto json = nlohmann::json::parse(in);
    std::string dir = MakeTempDir("orva-embedded");
    std::string error;
    auto server = accounts::StartEmbeddedAccounts(json, dir, &error);
    ASSERT_TRUE(server) << error;
    game::vg_LoginProDataBase asset;
    asset.ReadJson(json);
    asset.PhpHostPath = accounts::LoopbackHostPath(asset.PhpHostPath, server->port());
    asset.RequiredEmailVerification = true;  // the embedded service activates accounts at once anyway
    http::HttpClient client;
    EXPECT_EQ(Send(client, asset.GetUrl(T::Register),
                   Req::Registration(asset, "local", "Local", "password", 0, "l@example.org", ""))
                  .body,
              "success");
    EXPECT_TRUE(game::AccountAnswers::SignIn(
        Send(client, asset.GetUrl(T::Login), Req::SignIn("local", "password")).body, ""));
    server.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orva::testing
