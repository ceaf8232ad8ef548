// The match rewards and what the signed-in user object stores on the real service: totals added once
// (also when the player leaves the screen at once or the first request never reached the service),
// coins, play time, and nothing for guests.
#include "engine/assets/SceneManager.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameFinish.h"
#include "tests/game/account/LoginDevice.h"

namespace orva::test {
namespace {

using game::MatchResults;
using game::vg_GameFinish;

TEST(MatchRewards, RatioTimeWinTotalAndCoins) {
    game::ScoreRewards rewards;  // 25 per head shot, 100 for a win, 3 per second
    struct Case {
        int kills, deaths, score, headshots;
        float seconds;
        int coinValue;
        bool won;
        int ratio, secondsShown, total, coins;
    };
    const Case cases[] = {
        {0, 4, 0, 0, 0, 1000, false, -4, 0, 0, 0},             // no kill: minus the deaths
        {7, 2, 350, 0, 0, 1000, false, 3, 0, 350, 0},          // integer division
        {5, 0, 250, 0, 0, 1000, false, 5, 0, 250, 0},          // no death: the kills
        {0, 0, 1000, 0, 0, 1000, false, 0, 0, 1000, 0},        // equal to the coin value: no coin
        {0, 0, 1001, 0, 0, 1000, false, 0, 0, 1001, 1},
        {0, 0, 2999, 0, 0, 1000, false, 0, 0, 2999, 2},
        {0, 0, 0, 0, 125, 1000, false, 0, 125, 375, 0},        // 2:05 played, 375 for the time
        {0, 0, 0, 0, 2.5f, 1000, false, 0, 2, 6, 0},           // halves round to the even neighbour
        {0, 0, 0, 0, 3.5f, 1000, false, 0, 4, 12, 0},
        {3, 1, 225, 3, 0, 1000, true, 3, 0, 325, 0},           // head shots are already in the score
        {0, 0, 5000, 0, 0, 0, false, 0, 0, 5000, 0},           // no coin value: no coins
    };
    for (const Case& c : cases) {
        MatchResults r = vg_GameFinish::Compute(c.kills, c.deaths, c.score, c.headshots, c.seconds, rewards,
                                                c.coinValue, c.won);
        EXPECT_EQ(r.Ratio, c.ratio) << c.kills << "/" << c.deaths;
        EXPECT_EQ(r.Seconds, c.secondsShown) << c.seconds;
        EXPECT_EQ(r.Total, c.total) << c.score;
        EXPECT_EQ(r.Coins, c.coins) << c.score;
    }
    MatchResults r = vg_GameFinish::Compute(3, 1, 225, 3, 0, rewards, 1000, true);
    EXPECT_EQ(r.HeadshotScore, 75);
    EXPECT_EQ(r.WinBonus, 100);
}

TEST(MatchRewards, ResultTexts) {
    engine::World w;
    engine::World::Scope scope(w);
    auto* finish = w.CreateGameObject("Results")->AddComponent<vg_GameFinish>();
    auto text = [&](const char* name) {
        auto* t = w.CreateGameObject(name)->AddComponent<engine::ui::Text>();
        return engine::Handle<engine::ui::Text>(t);
    };
    finish->ScoreText = text("Score");
    finish->TimePlayedText = text("Time");
    finish->HeadshotsText = text("Head");
    finish->KDRText = text("Kdr");
    finish->CoinsText = text("Coins");
    finish->CollectData();  // no room: zeros, and a guest sends nothing
    EXPECT_EQ(finish->KDRText->text(), "0\n<size=10>KDR</size>");
    EXPECT_EQ(finish->CoinsText->text(), "+0\n<size=9>COINS</size>");
    EXPECT_EQ(finish->TimePlayedText->text().rfind("TIME PLAYED <b>", 0), 0u) << finish->TimePlayedText->text();
}

class UserData : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        service_ = std::make_unique<testing::ServiceUnderTest>(GetParam());
        std::string why;
        if (!service_->start(&why)) {
            if (GetParam() == "postgres") GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
            FAIL() << why;
        }
        data_ = testing::MakeTempDir("orva-user-data");
        player_ = std::make_unique<testing::Player>(*service_);
        ASSERT_TRUE(player_->registerAndSignIn("marie", "Marie", "radium-88"));
    }
    void TearDown() override {
        if (!data_.empty()) std::filesystem::remove_all(data_);
    }
    game::LoginUserInfo Stored() {
        return game::AccountAnswers::SignIn(player_->signIn("marie", "radium-88").body, "").value_or(game::LoginUserInfo{});
    }
    std::unique_ptr<testing::ServiceUnderTest> service_;
    std::unique_ptr<testing::Player> player_;
    std::string data_;
};

TEST_P(UserData, ResultsAreStoredOnceEvenAfterLeavingAtOnceAndATransportFailure) {
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.SignIn("marie", "radium-88"));
    game::vg_DataBase* db = d.database();
    const game::LoginUserInfo start = Stored();
    const std::string live = service_->asset.PhpHostPath;
    d.In([&] {
        db->RetryDelay = 0.05f;
        db->RecordTime();
        // The first request finds nothing listening; the retry reaches the service.
        game::vg_LoginProDataBase::Instance()->PhpHostPath = "http://127.0.0.1:1/orva/";
        db->SaveData(500, 4, 2);
        // A second match result while the first save is outstanding rides with the next save.
        db->SaveData(100, 1, 0);
        db->SaveNewCoins(3);
        db->SaveNewCoins(0);
        db->SaveNewCoins(-5);
        // The player leaves at once: the saves belong to the object that outlives the scene.
        engine::SceneManager::LoadScene("MainMenu");
    });
    ASSERT_TRUE(d.Until([&] { return d.Logged("sending again"); }));
    d.In([&] { game::vg_LoginProDataBase::Instance()->PhpHostPath = live; });
    ASSERT_TRUE(d.Until([&] { return db->pendingRequests() == 0; }));
    game::LoginUserInfo after = Stored();
    EXPECT_EQ(after.Score - start.Score, 500) << "the outstanding save carries the first match only";
    EXPECT_EQ(after.Kills - start.Kills, 4);
    EXPECT_EQ(after.Coins - start.Coins, 3);
    d.In([&] { db->SaveData(); });
    ASSERT_TRUE(d.Until([&] { return db->pendingRequests() == 0; }));
    after = Stored();
    EXPECT_EQ(after.Score - start.Score, 600) << "the second match went out with the next save";
    EXPECT_EQ(after.Kills - start.Kills, 5);
    EXPECT_EQ(after.Deaths - start.Deaths, 2);
    EXPECT_EQ(d.Scene(), "MainMenu");

    // Coins: the whole balance cannot be spent; play time adds the seconds since RecordTime.
    EXPECT_FALSE(d.In([&] { return db->SubtractCoins(after.Coins); }));
    EXPECT_TRUE(d.In([&] { return db->SubtractCoins(1); }));
    for (int i = 0; i < 30; ++i) d.Until([] { return true; });
    d.In([&] { db->StopAndSaveTime(); });
    ASSERT_TRUE(d.Until([&] { return db->pendingRequests() == 0; }));
    game::LoginUserInfo last = Stored();
    EXPECT_EQ(last.Coins, after.Coins - 1);
    EXPECT_GE(last.PlayTime - start.PlayTime, 1);
    EXPECT_EQ(db->LocalUser->PlayTime, last.PlayTime);
}

TEST_P(UserData, AGuestSendsNothing) {
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.Until([&] { return d.Interactable("GuestButton"); }));
    ASSERT_TRUE(d.Click("GuestButton"));
    ASSERT_TRUE(d.Until([&] { return d.Scene() == "MainMenu"; }));
    game::vg_DataBase* db = d.database();
    ASSERT_TRUE(db->isGuest());
    d.In([&] {
        db->RecordTime();
        db->SaveData(100, 1, 1);
        db->SaveNewCoins(10);
        db->StopAndSaveTime();
        EXPECT_FALSE(db->SubtractCoins(1));
    });
    EXPECT_EQ(db->pendingRequests(), 0);
    EXPECT_EQ(Stored().Score, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, UserData, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace orva::test
