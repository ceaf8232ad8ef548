// Mails leave through an SMTP relay when one is configured; the embedded service answers where the
// client's own asset points.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "AccountTestSupport.h"
#include "services/accounts/EmbeddedAccounts.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace orva::testing {
namespace {

using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;

// Runs a registration against the account service in two set-ups. The first test starts it with a
// fake SMTP relay on loopback, reads the mail out of the SMTP transcript and then looks at the
// stored mail row. The second starts the embedded service from the shipped asset's JSON and then
// points the asset at the port the service got, so the URLs built from it reach this server.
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
    // The relay can have the mail before the row is marked as sent, so the row is polled and not
    // read once.
    orva::test::WaitFor([&] {
        mails = accounts::ListMails(svc.server().database(), true);
        return !mails.empty() && mails[0].sent;
    });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].sent);
    // The verification key travels in the body, so a sent mail keeps its row but not its text.
    EXPECT_EQ(mails[0].body, "");
    EXPECT_TRUE(accounts::ListMails(svc.server().database(), false).empty());
}

TEST(EmbeddedTest, AnswersWhereTheShippedAssetPointsOnceTheHostIsLoopback) {
    std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/content/data/LoginDataBasePro.json");
    auto json = nlohmann::json::parse(in);
    // Declared ahead of the server, so the folder is destroyed after the server that works in it.
    const test::TempDir dir("orva-embedded");
    std::string error;
    auto server = accounts::StartEmbeddedAccounts(json, dir.str(), &error);
    ASSERT_TRUE(server) << error;
    game::vg_LoginProDataBase asset;
    asset.ReadJson(json);
    // The port is known only after the start, so the path is rewritten here, before GetUrl builds
    // an address from it.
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
}

}  // namespace
}  // namespace orva::testing
