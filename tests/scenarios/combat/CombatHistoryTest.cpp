// The room's buffered history stays bounded in a long, busy match: a character's hits leave the relay with
// it at its death, so a late joiner of a 16-player room gets a short replay and the same health as everyone.
#include <gtest/gtest.h>

#include "tests/scenarios/combat/CombatCluster.h"

using namespace orva;
using game::Team;
using test::CombatCluster;
using test::MatchRoom;

namespace {

TEST(CombatHistory, SixteenPlayersFightingKeepTheRoomHistorySmall) {
    MatchRoom room;
    room.mode = "FFA";
    room.timeRoom = 3600;
    room.maxPlayers = 17;
    const size_t players = 16;
    const int kSeconds = 90;  // several lives per player; the history reaches its steady size in seconds
    CombatCluster m(players, room, {}, 1.0f / 10);  // coarse frames: minutes of play
    m.NoRegeneration();
    m.Start(std::vector<Team>(players, Team::All));
    engine::Random pick(7);
    size_t atHalfTime = 0;
    int deaths = 0;
    for (int second = 0; second < kSeconds; ++second) {
        // Every player lands one rifle hit a second on someone still standing.
        for (size_t s = 0; s < players; ++s) {
            game::vg_PlayerDamageManager* me = m.Character(s, s);
            if (!me || me->dead) continue;
            size_t v = static_cast<size_t>(pick.Range(0, static_cast<int>(players)));
            game::vg_PlayerDamageManager* target = m.Character(s, v);
            if (v == s || !target || target->dead || target->isProtectionEnable()) continue;
            m.Hit(s, v, "Chest", 24);
        }
        m.Step(1);
        if (second == kSeconds / 2 - 1) atHalfTime = m.net().server().stats().largestRoomBytes;
    }
    for (size_t p = 0; p < players; ++p) deaths += m.Property(0, p, "Deaths");
    size_t atEnd = m.net().server().stats().largestRoomBytes;
    std::printf("room history at half time %zu B, at the end %zu B, %d deaths\n", atHalfTime, atEnd, deaths);
    EXPECT_GT(deaths, 40);
    // Steady, not growing with the match: each life's hits leave with it.
    EXPECT_LT(atEnd, atHalfTime * 3 / 2 + 8 * 1024);
    EXPECT_LT(atEnd, size_t(256 * 1024));  // far below the relay's room budget (4 MB)

    size_t late = m.AddPeer();
    m.Floor(late);
    ASSERT_TRUE(m.StepUntil([&] { return m.client(late).inRoom(); }, 10));
    m.Step(3);
    EXPECT_TRUE(m.client(late).inRoom());
    for (size_t v = 0; v < players; ++v) {
        game::vg_PlayerDamageManager* owner = m.Character(v, v);
        game::vg_PlayerDamageManager* seen = m.Character(late, v);
        if (!owner || owner->dead || !seen) continue;
        EXPECT_FLOAT_EQ(seen->health, owner->health) << v;
    }
}

}  // namespace
