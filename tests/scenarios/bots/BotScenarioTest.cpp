// Bots across peers on a shipped map: the master fills the room and every peer sees the same bots and
// records; players take bots' places; kills between players and bots are credited alike everywhere; the
// master leaving hands the bots to the next one with their scores; a hostile peer's forged hits and record
// changes are refused.
#include <gtest/gtest.h>

#include <map>

#include "game/ai/vg_AIHitBox.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "tests/scenarios/bots/BotCluster.h"

using namespace orva;
using game::Team;
using test::BotCluster;
using test::BotRoom;

namespace {

class BotsInARoom : public ::testing::TestWithParam<test::NamedLink> {};

int CountTeam(const std::vector<BotCluster::Row>& rows, Team t) {
    int n = 0;
    for (const auto& r : rows) n += std::get<1>(r) == int(t);
    return n;
}

int TotalKills(const std::vector<BotCluster::Row>& rows) {
    int n = 0;
    for (const auto& r : rows) n += std::get<2>(r);
    return n;
}

// Peer on's copy of the character of the player with that actor number.
game::vg_PlayerDamageManager* Character(BotCluster& c, size_t on, int actor) {
    return c.On(on, [&]() -> game::vg_PlayerDamageManager* {
        for (auto* m : c.world(on).FindObjectsOfType<game::vg_PlayerDamageManager>())
            if (m->networkView() && m->networkView()->ownerActor() == actor && !m->dead) return m;
        return nullptr;
    });
}

void Spawn(BotCluster& c, size_t i, Team team) {
    c.On(i, [&] {
        game::vg_GameManager::Instance()->SpawnPlayer(team);
        return 0;
    });
}

TEST_P(BotsInARoom, SixBotsShowOnEveryPeerAndPlayersTakeTheirPlaces) {
    BotCluster c(2, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.Records(0).size() == 6 && c.BotNames(1).size() == 6 && c.RecordsAgree(); }, 10))
        << c.Records(0).size() << " " << c.Records(1).size() << " " << c.BotNames(0).size() << " " << c.BotNames(1).size();
    auto rows = c.Records(0);
    EXPECT_EQ(CountTeam(rows, Team::Delta), 3);
    EXPECT_EQ(CountTeam(rows, Team::Recon), 3);
    EXPECT_EQ(c.BotNames(0), c.BotNames(1)) << "objects carry the records' names on every peer";
    for (size_t k = 1; k < rows.size(); ++k) EXPECT_NE(std::get<0>(rows[k]), std::get<0>(rows[k - 1]));
    for (auto* bot : c.Bots(1)) EXPECT_FALSE(bot->Controls()) << "only the master drives bots";

    // A late joiner receives every record once, with the scores so far.
    size_t late = c.AddPeer();
    ASSERT_TRUE(c.StepUntil([&] { return c.RecordsAgree() && c.BotNames(late).size() == 6; }, 10));
    EXPECT_TRUE(c.Logged(late, "Received bot info count: 6"));

    // A player joining Delta takes one Delta bot's place on every peer; joining again takes no second one.
    Spawn(c, 1, Team::Delta);
    ASSERT_TRUE(c.StepUntil([&] { return c.Records(0).size() == 5 && c.RecordsAgree(); }, 10));
    EXPECT_EQ(CountTeam(c.Records(late), Team::Delta), 2);
    Spawn(c, 1, Team::Delta);
    c.Step(2);
    EXPECT_EQ(c.Records(0).size(), 5u);
    EXPECT_TRUE(c.RecordsAgree());
}

TEST_P(BotsInARoom, KillsBetweenPlayersAndBotsAreCreditedAlikeOnEveryPeer) {
    BotCluster c(3, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(2).size() == 6; }, 10));
    Spawn(c, 1, Team::Recon);
    int player = c.client(1).localPlayer()->actorNumber;
    ASSERT_TRUE(c.StepUntil([&] { return Character(c, 0, player) && Character(c, 2, player); }, 10));
    c.Step(4);  // spawn protection ends

    // Peer 1's player shoots a Delta bot in the head: one kill for the player, one death for the bot.
    std::string victim;
    for (auto* b : c.Bots(1))
        if (b->AITeam == Team::Delta) victim = b->AIName();
    ASSERT_FALSE(victim.empty());
    auto deaths = [&](size_t on, const std::string& name) {
        for (const auto& r : c.Records(on))
            if (std::get<0>(r) == name) return std::get<3>(r);
        return -1;
    };
    int before = deaths(0, victim);
    c.On(1, [&] {
        for (auto* box : c.Bot(1, victim)->gameObject()->GetComponentsInChildren<game::vg_AIHitBox>())
            if (box->isHead) box->DoDamage(20, "AR-7", Character(c, 1, player)->transform()->position(),
                                           game::vg_GameManager::Statics().m_view, false, int(Team::Recon));
        return 0;
    });
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t on = 0; on < c.size(); ++on)
            if (deaths(on, victim) != before + 1 || c.Property(on, player, "Kills") != 1) return false;
        return true;
    }, 10));
    auto* data = c.On(0, [] { return game::vg_GameData::Instance(); });
    for (size_t on = 0; on < c.size(); ++on)
        EXPECT_EQ(c.Property(on, player, "Score"), data->ScoreReward.ScorePerKill + data->ScoreReward.ScorePerHeadShot);

    // A Delta bot's bullets, real on the master, kill peer 1's player: the bot gets the kill everywhere.
    std::string killer;
    for (auto* b : c.Bots(0))
        if (b->AITeam == Team::Delta) killer = b->AIName();
    ASSERT_FALSE(killer.empty());
    auto kills = [&](size_t on) {
        for (const auto& r : c.Records(on))
            if (std::get<0>(r) == killer) return std::get<2>(r);
        return -1;
    };
    int killsBefore = kills(0);
    for (int shot = 0; shot < 6 && Character(c, 0, player); ++shot) {
        c.On(0, [&] {
            for (auto* part : Character(c, 0, player)->gameObject()->GetComponentsInChildren<game::vg_BodyPart>(true))
                if (part->gameObject()->name() == "Chest")
                    part->GetDamage(24, killer, game::DamageCause::Bot, {0, 1, 0}, 0);
            return 0;
        });
        c.Step(0.3f);
    }
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t on = 0; on < c.size(); ++on)
            if (kills(on) < killsBefore + 1 || c.Property(on, player, "Deaths") != 1) return false;
        return true;
    }, 10));
    c.Step(1);
    for (size_t on = 0; on < c.size(); ++on) EXPECT_EQ(kills(on), kills(0)) << on;
}

TEST_P(BotsInARoom, TheNextMasterCarriesTheBotsOnWithTheirScores) {
    BotCluster c(3, BotRoom{"Citadel", "TDM", 6}, GetParam().link);
    c.Open();
    // The bots fight each other; the master decides every bot-on-bot kill and every peer counts it once.
    ASSERT_TRUE(c.StepUntil([&] { return TotalKills(c.Records(0)) >= 2; }, 240)) << TotalKills(c.Records(0));
    c.Step(1);
    ASSERT_TRUE(c.StepUntil([&] { return c.RecordsAgree(); }, 5));
    auto before = c.Records(1);

    c.client(0).leaveRoom();
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).isMasterClient(); }, 10));
    c.Step(1);
    auto after = c.Records(1);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(std::get<0>(after[k]), std::get<0>(before[k]));
        EXPECT_EQ(std::get<1>(after[k]), std::get<1>(before[k])) << "team";
        EXPECT_GE(std::get<2>(after[k]), std::get<2>(before[k])) << "kills survive";
        EXPECT_GE(std::get<3>(after[k]), std::get<3>(before[k])) << "deaths survive";
    }
    EXPECT_TRUE(c.Logged(1, "Taking over 6 bot(s)"));

    // The new master drives them: they move, fight on and come back after dying.
    std::map<std::string, engine::Vector3> start;
    for (auto* b : c.Bots(1)) {
        EXPECT_TRUE(b->Controls());
        start[b->AIName()] = b->transform()->position();
    }
    int killsAtHandOver = TotalKills(c.Records(1));
    ASSERT_TRUE(c.StepUntil([&] { return TotalKills(c.Records(1)) >= killsAtHandOver + 2; }, 240));
    ASSERT_TRUE(c.StepUntil([&] { return c.Bots(1).size() == 6 && c.Bots(2).size() == 6; }, 20));
    int moved = 0;
    for (auto* b : c.Bots(1))
        moved += !start.count(b->AIName()) || engine::Vector3::Distance(start[b->AIName()], b->transform()->position()) > 1;
    EXPECT_GE(moved, 5);
    c.Step(1);
    EXPECT_EQ(c.Records(1), c.Records(2));
}

TEST_P(BotsInARoom, AHostilePeersForgedHitsAndRecordChangesAreRefused) {
    BotCluster c(3, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(2).size() == 6; }, 10));
    std::string name = c.BotNames(2).front();
    auto* copy = c.Bot(2, name);
    int view = copy->ViewID();
    c.On(2, [&] {
        net::NetworkView* v = copy->networkView();
        // A bot's damage that only the master may claim, a player's damage in another's name, a kill for a bot
        // no death gave, and a record removal.
        v->RPC("RpcDoDamage", net::RpcTarget::All,
               {net::Value(int32_t(100)), net::Value(std::string("AR-7")), net::Value(net::Vec3Value{}),
                net::Value(int32_t(view)), net::Value(true), net::Value(false)});
        v->RPC("RpcDoDamage", net::RpcTarget::All,
               {net::Value(int32_t(100)), net::Value(std::string("AR-7")), net::Value(net::Vec3Value{}),
                net::Value(int32_t(1001)), net::Value(false), net::Value(true)});
        auto* mv = c.Manager(2)->networkView();
        mv->RPC("SyncBotStat", net::RpcTarget::Others,
                {net::Value(name), net::Value(int32_t(0)), net::Value(uint8_t(0))});
        mv->RPC("SyncBotStat", net::RpcTarget::Others,
                {net::Value(name), net::Value(int32_t(0)), net::Value(uint8_t(2))});
        return 0;
    });
    c.Step(1);
    for (size_t on = 0; on < 2; ++on) {
        auto* bot = c.Bot(on, name);
        ASSERT_TRUE(bot) << on;
        EXPECT_EQ(bot->AIHealth->Health, 100) << on;
        EXPECT_EQ(c.Records(on).size(), 6u) << on;
        EXPECT_TRUE(c.Logged(on, "RpcDoDamage refused")) << on;
        EXPECT_TRUE(c.Logged(on, "SyncBotStat refused")) << on;
    }
    EXPECT_TRUE(c.client(0).inRoom() && c.client(1).inRoom());
}

INSTANTIATE_TEST_SUITE_P(Links, BotsInARoom, ::testing::Values(test::kCleanLink, test::kSlowLossyLink),
                         [](const auto& info) { return test::LinkName(info); });

}  // namespace
