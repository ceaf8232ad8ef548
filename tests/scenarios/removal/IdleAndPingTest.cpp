// Idle players and players above the room's ping limit leave the room by themselves, warned first, with the
// reason remembered for the lobby's notice.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkGame.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/match_features/vg_AFK.h"
#include "tests/scenarios/combat/CombatCluster.h"

using namespace orva;
using game::Team;
using test::CombatCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

// Puts the object that remembers why a player left into peer i's world. It has to be there before
// the removal, since the tests read its flags afterwards.
void AddNetworkGame(CombatCluster& m, size_t i) {
    m.On(i, [&](MatchScene&) {
        return m.net().world(i).CreateGameObject("NetworkGame")->AddComponent<game::vg_NetworkGame>();
    });
}
// Instance() is asked for inside On(i), so the answer is peer i's own object; the idle test relies
// on this when it expects different flags on its two peers.
game::vg_NetworkGame* NetworkGame(CombatCluster& m, size_t i) {
    return m.On(i, [&](MatchScene&) { return game::vg_NetworkGame::Instance(); });
}

TEST(Idle, AnIdlePlayerIsWarnedAndThenLeaves) {
    MatchRoom room;
    room.timeRoom = 600;
    CombatCluster m(2, room);
    m.Open();
    for (size_t i = 0; i < 2; ++i) {
        m.Floor(i);
        AddNetworkGame(m, i);
    }
    m.Spawn(0, Team::Delta);
    m.Spawn(1, Team::Recon);
    ASSERT_TRUE(m.StepUntil([&] { return m.AllSeeAll(2); }, 30));
    // Added on peer 1 only, and only once both characters are visible, so the time spent spawning
    // does not count as idle. The limit is set before the component exists and so applies from its
    // start. Peer 0 is just as idle but has no such component and stays.
    game::vg_AFK* afk = m.On(1, [&](MatchScene& s) {
        game::RegisterMatchFeaturesTypes();
        game::vg_GameData::Instance()->AFKTimeLimit = 30;
        return s.match->AddComponent<game::vg_AFK>();
    });
    auto warning = [&] { return m.On(1, [&](MatchScene&) { return afk->WarningLabel; }); };
    // 19 s idle leaves 11 of the 30, still outside the last 10, so there is no warning yet.
    m.Step(19);
    EXPECT_EQ(warning(), "");
    m.Step(2);  // 21 s idle: the last 10 s count down
    const std::string prefix = "You are AFK, you will be kicked in: ";
    // rfind from position 0 matches only at the very start of the text. The check is fatal because
    // the substr and stof below need the prefix to be there.
    ASSERT_EQ(warning().rfind(prefix, 0), 0u) << warning();
    // 30 less 21 leaves 9.
    EXPECT_NEAR(std::stof(warning().substr(prefix.size())), 9, 0.1f) << warning();
    // A key press hides it and starts again.
    m.On(1, [&](MatchScene&) {
        engine::Input::Of(m.net().world(1)).PressKey(engine::KeyCode::W);
        return 0;
    });
    // The key stays down for a step so that the world's update can see it.
    m.Step(0.1f);
    m.On(1, [&](MatchScene&) {
        engine::Input::Of(m.net().world(1)).ReleaseKey(engine::KeyCode::W);
        return 0;
    });
    m.Step(0.1f);
    EXPECT_EQ(warning(), "");
    // 25 s since the key press is under the limit, while counted from the beginning it would be
    // about 46 s. Staying in the room therefore proves that the idle time was reset; the last 5 s
    // or so pass in the wait below.
    m.Step(25);
    EXPECT_TRUE(m.client(1).inRoom());
    ASSERT_TRUE(m.StepUntil([&] { return !m.client(1).inRoom(); }, 10));
    EXPECT_TRUE(NetworkGame(m, 1)->hasAFKKick);
    EXPECT_FALSE(NetworkGame(m, 0)->hasAFKKick);
    EXPECT_TRUE(m.client(0).inRoom());
}

// Every peer sees a ping of about 200 ms on a link of 100 ms each way.
struct PingCase {
    const char* name;
    // 0 switches the limit off: a ping of 200 is above 0, yet the player stays.
    int maxPing;
    bool removed;
};

TEST(PingLimit, APlayerAboveTheRoomsLimitLeavesAfterElevenSeconds) {
    for (const PingCase& c : {PingCase{"limit 150", 150, true}, PingCase{"limit 500", 500, false},
                              PingCase{"no limit", 0, false}}) {
        SCOPED_TRACE(c.name);
        MatchRoom room;
        room.timeRoom = 600;
        room.maxPing = c.maxPing;
        net::LinkConditions slow;
        slow.latencyMs = 100;
        CombatCluster m(2, room, slow);
        m.Open();
        for (size_t i = 0; i < 2; ++i) AddNetworkGame(m, i);
        // Measured on peer 1's own world clock, as it is the one that leaves.
        float start = m.net().world(1).time().time();
        m.Step(5.5f);  // the first check
        // 15.5 s in all, just short of the expected 16, so even the player over the limit is still
        // in the room.
        m.Step(10);
        EXPECT_TRUE(m.client(1).inRoom());
        // Runs on to at most 18.5 s, past the expected removal. Where none is due the wait runs
        // out and returns false.
        bool left = m.StepUntil([&] { return !m.client(1).inRoom(); }, 3);
        EXPECT_EQ(left, c.removed);
        if (!c.removed) continue;
        float after = m.net().world(1).time().time() - start;
        EXPECT_NEAR(after, 16, 1.5f);  // first check at 5 s, removal 11 s later
        EXPECT_TRUE(NetworkGame(m, 1)->hasPingKick);
    }
}

TEST(PingLimit, APingBackUnderTheLimitCancelsTheRemoval) {
    MatchRoom room;
    room.timeRoom = 600;
    room.maxPing = 150;
    net::LinkConditions slow;
    slow.latencyMs = 100;
    CombatCluster m(2, room, slow);
    m.Open();
    for (size_t i = 0; i < 2; ++i) AddNetworkGame(m, i);
    m.Step(5.5f);
    // The check at about 5 s found 200 above 150 and began the countdown, so there is something to
    // cancel.
    EXPECT_TRUE(m.scene(1).ui->startKickingByPing);
    m.scene(1).ui->MaxRoomPing = 1000;  // as if the ping had dropped under the limit
    // Longer than the 11 s countdown, so a removal that was not cancelled would have happened by
    // now.
    m.Step(20);
    EXPECT_TRUE(m.client(1).inRoom());
    EXPECT_FALSE(m.scene(1).ui->startKickingByPing);
    EXPECT_FALSE(NetworkGame(m, 1)->hasPingKick);
}

}  // namespace
