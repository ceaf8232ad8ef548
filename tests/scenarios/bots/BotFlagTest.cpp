// Bots in capture the flag on the shipped Citadel: a bot takes the enemy flag and captures it at home, seen
// alike on every peer; only the master client may touch a flag for a bot.
#include <gtest/gtest.h>

#include <string>

#include "engine/nav/NavMeshAgent.h"
#include "game/ai/vg_AIFlagGoal.h"
#include "game/core/PropertiesKeys.h"
#include "game/modes/vg_FlagInfo.h"
#include "tests/scenarios/bots/BotCluster.h"

using namespace orva;
using game::Team;
using test::BotCluster;
using test::BotRoom;

namespace {

game::vg_FlagInfo* FlagOf(BotCluster& c, size_t on, Team team) {
    return c.On(on, [&] {
        game::FlagStatics& s = game::vg_FlagInfo::Statics();
        return team == Team::Recon ? s.BlueFlag.get() : s.RedFlag.get();
    });
}

std::string CarrierName(BotCluster& c, size_t on, Team flag) {
    game::vg_FlagInfo* f = FlagOf(c, on, flag);
    engine::Transform* t = f ? f->Carrier() : nullptr;
    return t ? t->gameObject()->name() : std::string();
}

int RoomInt(BotCluster& c, size_t on, const char* key) {
    const auto& props = c.client(on).room()->customProperties;
    auto it = props.find(key);
    return it == props.end() ? -1 : it->second.asInt(0);
}

class BotsPlayTheFlag : public ::testing::Test {
  protected:
    void SetUp() override {
        c.Open();
        ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(0).size() == 6 && c.BotNames(1).size() == 6; }, 10));
        // Bots left to themselves would fight and take flags on their own: they stand still from here.
        c.On(0, [&] {
            for (auto* a : c.Bots(0)) {
                a->setEnabled(false);
                if (auto* nav = a->GetComponent<engine::NavMeshAgent>()) nav->setEnabled(false);
                if (auto* goal = a->GetComponent<game::vg_AIFlagGoal>()) goal->setEnabled(false);
            }
            return 0;
        });
        for (auto* a : c.Bots(0))
            if (a->AITeam == Team::Recon)
                bot = a;  // not the master's own team: the score must follow the bot
        ASSERT_TRUE(bot);
    }
    // The master moves its bot (the copies follow the bot's stream, which stopped with the agent).
    void Put(const engine::Vector3& at) {
        c.On(0, [&] {
            bot->transform()->setPosition(at);
            return 0;
        });
    }
    BotCluster c{2, BotRoom{"Citadel", "CTF", 6}};
    game::vg_AIShooterAgent* bot = nullptr;
};

TEST_F(BotsPlayTheFlag, ABotTakesTheEnemyFlagAndCapturesItAtHomeOnEveryPeer) {
    engine::Vector3 enemyFlag = FlagOf(c, 0, Team::Delta)->m_HomePosition;
    engine::Vector3 home = FlagOf(c, 0, Team::Recon)->m_HomePosition;
    Put(enemyFlag);
    const std::string name = bot->AIName();
    ASSERT_TRUE(c.StepUntil(
        [&] { return CarrierName(c, 0, Team::Delta) == name && CarrierName(c, 1, Team::Delta) == name; }, 5));
    // The bot's own flag at home is no pick-up for it.
    EXPECT_TRUE(FlagOf(c, 0, Team::Recon)->AtHome());

    Put(home + engine::Vector3{1, 0, 1});
    ASSERT_TRUE(c.StepUntil(
        [&] { return FlagOf(c, 0, Team::Delta)->Captures == 1 && FlagOf(c, 1, Team::Delta)->Captures == 1; },
        5));
    c.Step(0.5f);
    for (size_t on = 0; on < 2; ++on) {
        EXPECT_TRUE(FlagOf(c, on, Team::Delta)->AtHome()) << on;
        EXPECT_FALSE(FlagOf(c, on, Team::Delta)->IsCarried()) << on;
        EXPECT_EQ(RoomInt(c, on, "Team2Score"), 1) << on;  // Recon's
        EXPECT_EQ(RoomInt(c, on, "Team1Score"), 0) << on;
        EXPECT_EQ(FlagOf(c, on, Team::Delta)->Pickups, 1) << on;
    }
}

TEST_F(BotsPlayTheFlag, OnlyTheMasterClientTouchesAFlagForABot) {
    int view = bot->ViewID();
    c.On(1, [&] {
        game::vg_FlagInfo* f = FlagOf(c, 1, Team::Delta);
        f->networkView()->RPC(
            "OnPickup", net::RpcTarget::AllBuffered,
            {net::Value(int32_t(c.client(1).localPlayer()->actorNumber)), net::Value(int32_t(view))});
        return 0;
    });
    c.Step(1);
    for (size_t on = 0; on < 2; ++on) {
        EXPECT_FALSE(FlagOf(c, on, Team::Delta)->IsCarried()) << on;
        EXPECT_TRUE(c.Logged(on, "a bot's touch not from the master client")) << on;
    }
    EXPECT_TRUE(c.client(0).inRoom() && c.client(1).inRoom());
}

}  // namespace
