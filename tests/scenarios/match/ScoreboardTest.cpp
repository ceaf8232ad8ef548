// The scoreboard on every peer: rows per team, their values, order and kick buttons; menu keys.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "game/core/Prefs.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using game::Team;
using test::MatchCluster;
using test::MatchScene;

namespace {

// One board row's displayed values. The defaulted equality lets a whole panel be compared as a
// vector, so a wrong value, a missing or extra row and a wrong order all fail the same check.
struct Row {
    std::string name;
    int kills, deaths, score;
    bool operator==(const Row&) const = default;
};

// Copies the rows in the order RowsOf gives them, without re-sorting, because that order is itself
// under test. Kick buttons are not copied; the tests read those from the live rows.
std::vector<Row> Rows(game::vg_UIReferences* ui, engine::Transform* panel) {
    std::vector<Row> out;
    for (auto* r : ui->RowsOf(panel)) out.push_back({r->Name, r->Kills, r->Deaths, r->Score});
    return out;
}

// A client writes only its own player's properties, so peer i is the one that posts. All four
// values go out on each call, so a caller changing one of them has to repeat the others. Nothing
// is delivered here: the caller must settle or step the network afterwards.
void Post(MatchCluster& m, size_t i, const char* team, int kills, int deaths, int score) {
    m.client(i).setLocalPlayerProperties({{"Team", net::Value(std::string(team))},
                                          {"Kills", net::Value(int32_t(kills))},
                                          {"Deaths", net::Value(int32_t(deaths))},
                                          {"Score", net::Value(int32_t(score))}});
}

// The header counts who is fighting, not the room's maximum.
TEST(Scoreboard, LineUpCountsTheFightersInEachTeamOrInFreeForAll) {
    for (const char* mode : {"TDM", "FFA"}) {
        test::MatchRoom room;
        room.mode = mode;
        MatchCluster m(3, room);
        m.Open();
        m.net().Settle();
        for (size_t i = 0; i < m.size(); ++i)
            m.On(i, [](MatchScene& s) {
                // The header label is attached on each peer before the timed step below, so that
                // the next refresh has a text to fill.
                s.ui->MaxPlayerText = s.ui->gameObject()->AddComponent<engine::ui::Text>();
                return 0;
            });
        // Free-for-all puts its fighters in the team "All" instead of Delta or Recon.
        const bool ffa = std::string(mode) == "FFA";
        Post(m, 0, ffa ? "All" : "Delta", 0, 0, 0);
        Post(m, 1, ffa ? "All" : "Recon", 0, 0, 0);  // the third stays a spectator
        // A little more than the one-second refresh, so each board has been rebuilt from the
        // posted teams.
        m.Step(1.2f);
        for (size_t i = 0; i < m.size(); ++i) {
            auto* text = m.scene(i).ui->MaxPlayerText.get();
            ASSERT_TRUE(text) << mode;
            // Two of the three players have a team: together they give "2 PLAYERS", split one and
            // one they give "1 VS 1". Counting the spectator would give 3.
            EXPECT_EQ(text->text(), ffa ? "2 PLAYERS" : "1 VS 1") << mode << " peer " << i;
        }
    }
}

class ScoreboardNet : public ::testing::TestWithParam<test::NamedLink> {};

TEST_P(ScoreboardNet, ListsEveryPlayerByTeamInScoreOrderOnEveryPeer) {
    const net::LinkConditions link = GetParam().link;
    MatchCluster m(5, {}, 1.0f / 30, link);
    // The board refreshes every second; a slow link needs its messages in before that.
    auto refresh = [&](float seconds) {
        // With latency, stepping alone could let the refresh fall before the posts arrive, and the
        // check would then read an old board.
        if (link.latencyMs > 0) m.net().Settle();
        m.Step(seconds);
    };
    m.Open();
    m.net().Settle();
    Post(m, 0, "Delta", 3, 1, 30);
    Post(m, 1, "Delta", 7, 2, 70);
    Post(m, 2, "Delta", 5, 3, 50);
    Post(m, 3, "Recon", 1, 0, 10);
    // Delivers the first four posts before Player5 sends his, so the tie below does not hang on
    // which of two clients' messages arrives first.
    m.net().Settle();
    Post(m, 4, "Recon", 1, 4, 10);  // equal score, created later: placed higher
    refresh(1.2f);
    // UserRole is the empty string for players without a staff role: an empty bold pair.
    const std::vector<Row> delta = {
        {"<b></b> Player2", 7, 2, 70}, {"<b></b> Player3", 5, 3, 50}, {"<b></b> Player1", 3, 1, 30}};
    // Both have 10 points and one kill, and Player5 has more deaths, 4 against 0, yet stands
    // first: deaths do not break the tie.
    const std::vector<Row> recon = {{"<b></b> Player5", 1, 4, 10}, {"<b></b> Player4", 1, 0, 10}};
    // Each peer builds its own board from the properties it received, so agreement has to be
    // checked peer by peer.
    for (size_t i = 0; i < m.size(); ++i) {
        MatchScene& s = m.scene(i);
        EXPECT_EQ(Rows(s.ui, s.ui->Team1Panel.get()), delta) << i;
        EXPECT_EQ(Rows(s.ui, s.ui->Team2Panel.get()), recon) << i;
        EXPECT_EQ(s.ui->SpectatorCount, 0) << i;
    }
    // Kick buttons: on the master, for other players only.
    for (auto* r : m.scene(0).ui->RowsOf(m.scene(0).ui->Team1Panel.get()))
        EXPECT_EQ(r->kickShown, !r->isLocal);
    for (auto* r : m.scene(1).ui->RowsOf(m.scene(1).ui->Team1Panel.get())) EXPECT_FALSE(r->kickShown);

    // A team change moves the row within a second; a leaver's row goes at once.
    Post(m, 1, "Recon", 7, 2, 70);
    // Player2 reposted the same 7, 2 and 70, so only his team differs when the boards refresh.
    refresh(1.1f);
    m.client(2).leaveRoom();
    // No refresh wait follows the departure, so the row has to go without the periodic rebuild.
    m.net().Settle();
    // Index 2 is skipped because that client has just left. It was Player3, so with Player2 moved
    // to Recon only Player1 remains in Delta.
    for (size_t i : {0u, 1u, 3u, 4u}) {
        MatchScene& s = m.scene(i);
        EXPECT_EQ(Rows(s.ui, s.ui->Team1Panel.get()), (std::vector<Row>{{"<b></b> Player1", 3, 1, 30}})) << i;
        auto r = Rows(s.ui, s.ui->Team2Panel.get());
        // The size must hold before r[0] is read. Recon now has Player2, Player4 and Player5, and
        // Player2 leads with 70 points against 10.
        ASSERT_EQ(r.size(), 3u) << i;
        EXPECT_EQ(r[0].name, "<b></b> Player2") << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ScoreboardNet, ::testing::Values(test::kCleanLink, test::kLossyReorderedLink),
                         test::LinkName<::testing::TestParamInfo<test::NamedLink>>);

TEST(Scoreboard, PlayersWithoutTeamCountAsSpectators) {
    MatchCluster m(3);
    m.Open();
    m.net().Settle();
    Post(m, 0, "Recon", 0, 0, 0);
    m.Step(1.2f);
    // Read on peer 2, itself without a team, so its own player must be in the count: three present
    // less one Recon player gives 2.
    MatchScene& s = m.scene(2);
    EXPECT_EQ(s.ui->SpectatorCount, 2);
    EXPECT_EQ(s.ui->RowsOf(s.ui->Team2Panel.get()).size(), 1u);
    EXPECT_TRUE(s.ui->RowsOf(s.ui->Team1Panel.get()).empty());
}

TEST(Scoreboard, KeyTogglesScoreboardExceptInOptionsOrAfterTheRound) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    MatchScene& s = m.scene(0);
    auto& input = engine::Input::Of(m.net().world(0));
    // The board starts hidden, so its appearance after the press can only come from the key.
    m.On(0, [](MatchScene& sc) {
        sc.ui->ShowScoreboard(false);
        return 0;
    });
    input.PressKey(engine::KeyCode::N);
    m.net().Step();
    EXPECT_TRUE(s.ui->ScoreboardShown);
    // The key works by holding: the press shows the board and the release hides it again.
    input.ReleaseKey(engine::KeyCode::N);
    m.net().Step();
    EXPECT_FALSE(s.ui->ScoreboardShown);

    m.On(0, [](MatchScene& sc) {
        sc.ui->ActiveOptions();
        return 0;
    });
    input.PressKey(engine::KeyCode::N);
    m.net().Step();
    // With the options open the press must leave the menu state alone.
    EXPECT_EQ(s.ui->State, game::RoomMenuState::Options);
    input.ReleaseKey(engine::KeyCode::N);
    // The release gets its own step, so that the press after the round is seen as a new one.
    m.net().Step();

    m.On(0, [](MatchScene& sc) {
        sc.ui->ShowScoreboard(false);
        // Marks the round as finished with the board hidden, so a press that still worked would
        // show it.
        sc.menu->isFinish = true;
        return 0;
    });
    input.PressKey(engine::KeyCode::N);
    m.net().Step();
    EXPECT_FALSE(s.ui->ScoreboardShown);
}

TEST(Scoreboard, InvertedLookSettingsAreStored) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [](MatchScene& s) {
        s.menu->SetIMV(true);
        s.menu->SetIMH(false);
        // The fallback of -1 is neither 0 nor 1, so a setting that was never written fails the
        // check instead of passing for false.
        EXPECT_EQ(game::Prefs::GetInt("orva.settings.imv", -1), 1);
        EXPECT_EQ(game::Prefs::GetInt("orva.settings.imh", -1), 0);
        return 0;
    });
}

}  // namespace
