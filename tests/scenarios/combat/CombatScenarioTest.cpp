// Combat across peers: a hit applies the same on every peer, head shots, kills and their bookkeeping,
// respawn, friendly fire, bursts from several shooters, late joiners and a hostile peer's forged hits; clean
// and on a slow, lossy network.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_BodyPartManager.h"
#include "game/player/vg_PlayerIK.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_NetworkGun.h"
#include "net/AsciiCase.h"
#include "tests/scenarios/combat/CombatCluster.h"

using namespace orva;
using game::Team;
using test::CombatCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

struct Link {
    const char* name;
    net::LinkConditions link;
};

class Combat : public ::testing::TestWithParam<Link> {
  protected:
    static MatchRoom Tdm() {
        MatchRoom r;
        r.mode = "TDM";
        r.timeRoom = 600;
        return r;
    }
    // Long enough for a call to cross a lossy link both ways, retransmissions included.
    float Wait() const { return GetParam().link.latencyMs > 0 ? 3.0f : 0.5f; }
};

bool Near(const std::vector<float>& h, float want) {
    for (float v : h)
        if (std::fabs(v - want) > 0.01f) return false;
    return true;
}

bool Agree(const std::vector<float>& h) {
    for (float v : h)
        if (v < 0 || std::fabs(v - h[0]) > 0.01f) return false;
    return true;
}

TEST_P(Combat, HitHeadShotKillAndRespawnAgreeOnEveryPeer) {
    CombatCluster m(3, Tdm(), GetParam().link);
    m.Start({Team::Delta, Team::Recon, Team::Recon});

    // A chest hit of 24 removes 24 + the chest's 2 on every peer.
    m.Hit(0, 1, "Chest", 24);
    ASSERT_TRUE(m.StepUntil([&] { return Near(m.HealthEverywhere(1), 74); }, 10))
        << ::testing::PrintToString(m.HealthEverywhere(1));

    // A head shot (24 + 20) counts once.
    m.Hit(0, 1, "HeadBox", 24);
    ASSERT_TRUE(m.StepUntil([&] { return Near(m.HealthEverywhere(1), 30); }, 10));
    m.Step(Wait());
    EXPECT_TRUE(Near(m.HealthEverywhere(1), 30));

    // The second head shot kills: the killer's kills and score and the victim's death are posted once.
    std::vector<engine::Handle<game::vg_PlayerDamageManager>> firstLife;
    for (size_t on = 0; on < m.size(); ++on) firstLife.push_back(m.Character(on, 1));
    m.Hit(0, 1, "HeadBox", 24);
    ASSERT_TRUE(m.StepUntil([&] { return !m.Character(1, 1) || m.Character(1, 1)->dead; }, 10));
    float diedAt = m.net().world(1).time().time();
    ASSERT_TRUE(
        m.StepUntil([&] { return m.Property(2, 0, "Kills") == 1 && m.Property(2, 1, "Deaths") == 1; }, 10));
    m.Step(Wait());
    for (size_t on = 0; on < m.size(); ++on) {
        EXPECT_EQ(m.Property(on, 0, "Kills"), 1) << on;
        EXPECT_EQ(m.Property(on, 0, "Score"), 75) << on;  // ScorePerKill 50 + ScorePerHeadShot 25
        EXPECT_EQ(m.Property(on, 1, "Deaths"), 1) << on;
        EXPECT_EQ(m.Property(on, 1, "Kills"), 0) << on;
        EXPECT_EQ(m.RoomProperty(on, "Team1Score"), 1) << on;
        EXPECT_EQ(m.RoomProperty(on, "Team2Score"), 0) << on;
    }
    EXPECT_EQ(m.scene(0).gm->Headshots(), 1);
    // One kill line, the same on every peer, and the killer's notice.
    for (size_t on = 0; on < m.size(); ++on)
        EXPECT_EQ(m.KillLines(on), std::vector<std::string>{m.Nick(0) + "|HeadShot! [AR-7]|" + m.Nick(1)})
            << on;
    EXPECT_EQ(m.Feed(0)->NoticesShown, 1);
    EXPECT_EQ(m.Feed(1)->NoticesShown, 0);

    // Respawn after the respawn time, at a Recon spawn point, with full health everywhere.
    float respawn = m.On(1, [](MatchScene&) { return game::vg_GameData::Instance()->PlayerRespawnTime; });
    float elapsed = m.net().world(1).time().time() - diedAt;
    ASSERT_LT(elapsed, respawn - 0.5f);
    m.Step(respawn - 0.5f - elapsed);
    auto* early = m.Character(1, 1);
    EXPECT_TRUE(!early || early == firstLife[1].get()) << "respawned too early";
    ASSERT_TRUE(m.StepUntil(
        [&] {
            for (size_t on = 0; on < m.size(); ++on) {
                auto* c = m.Character(on, 1);
                if (!c || firstLife[on] || c->dead) return false;
            }
            return true;
        },
        10))
        << [&] {
               std::string out;
               for (size_t on = 0; on < m.size(); ++on) {
                   auto* c = m.Character(on, 1);
                   out += std::to_string(on) + ": " + (c ? (c->dead ? "dead" : "alive") : "none") +
                          (firstLife[on] ? " old" : "") + "; ";
               }
               return out;
           }();
    for (size_t on = 0; on < m.size(); ++on) {
        auto* c = m.Character(on, 1);
        EXPECT_FLOAT_EQ(c->health, 100) << on;
        EXPECT_FALSE(c->dead);
    }
    EXPECT_NEAR(m.Character(1, 1)->transform()->position().x, -10, 0.5f);  // the Recon spawn points
    EXPECT_EQ(m.Property(0, 0, "Kills"), 1);
}

TEST_P(Combat, FriendlyFireOffProtectsTeamMatesAndOnDamagesThem) {
    for (bool friendlyFire : {false, true}) {
        SCOPED_TRACE(friendlyFire ? "friendly fire on" : "friendly fire off");
        CombatCluster m(3, Tdm(), GetParam().link);
        m.Open();
        m.client(0).setRoomProperties({{"RoomFrienlyFire", net::Value(friendlyFire)}});
        m.net().Settle();
        for (size_t i = 0; i < m.size(); ++i) m.Floor(i);
        for (size_t i = 0; i < m.size(); ++i) m.Spawn(i, i == 0 ? Team::Delta : Team::Recon);
        ASSERT_TRUE(m.StepUntil([&] { return m.AllSeeAll(3); }, 30));
        m.Step(4);
        m.Hit(1, 2, "Chest", 24);   // team mates
        m.Hit(0, 2, "Pelvis", 10);  // an enemy
        ASSERT_TRUE(
            m.StepUntil([&] { return Agree(m.HealthEverywhere(2)) && m.HealthEverywhere(2)[0] < 100; }, 10));
        m.Step(Wait());
        EXPECT_TRUE(Near(m.HealthEverywhere(2), friendlyFire ? 100 - 26 - 11 : 100 - 11))
            << ::testing::PrintToString(m.HealthEverywhere(2));
    }
}

TEST_P(Combat, BurstsFromSeveralPlayersLeaveEveryPeerAgreeing) {
    MatchRoom room;
    room.mode = "FFA";
    room.timeRoom = 600;
    CombatCluster m(4, room, GetParam().link);
    m.NoRegeneration();
    m.Start({Team::All, Team::All, Team::All, Team::All});
    // Everyone fires at everyone within the same frames, faster than any echo returns.
    for (int round = 0; round < 6; ++round) {
        for (size_t s = 0; s < m.size(); ++s)
            for (size_t v = 0; v < m.size(); ++v)
                if (s != v) m.Hit(s, v, round % 2 ? "Chest" : "LeftLeg", 2, 0);
        m.Step(0.25f);
    }
    m.Step(Wait() + 1);
    for (size_t v = 0; v < m.size(); ++v) {
        std::vector<float> h = m.HealthEverywhere(v);
        EXPECT_TRUE(Agree(h)) << v << ": " << ::testing::PrintToString(h);
    }
    // Then everyone kills someone at once: each death is credited once, and every feed lists the same lines
    // in the same order.
    for (size_t s = 0; s < m.size(); ++s)
        for (int k = 0; k < 2; ++k) m.Hit(s, (s + 1) % m.size(), "HeadBox", 24, 0);
    m.Step(Wait() + 1);
    std::vector<std::string> lines = m.KillLines(0);
    EXPECT_FALSE(lines.empty());
    for (size_t on = 1; on < m.size(); ++on) EXPECT_EQ(m.KillLines(on), lines) << on;
    int kills = 0, deaths = 0;
    for (size_t p = 0; p < m.size(); ++p)
        kills += m.Property(0, p, "Kills"), deaths += m.Property(0, p, "Deaths");
    EXPECT_EQ(kills, static_cast<int>(lines.size()));
    EXPECT_EQ(deaths, static_cast<int>(lines.size()));
}

TEST_P(Combat, LateJoinerSeesTheCurrentHealth) {
    MatchRoom room = Tdm();
    CombatCluster m(2, room, GetParam().link);
    m.Start({Team::Delta, Team::Recon});
    m.Hit(0, 1, "Chest", 24);
    m.Hit(1, 0, "HeadBox", 24);
    ASSERT_TRUE(
        m.StepUntil([&] { return Near(m.HealthEverywhere(1), 74) && Near(m.HealthEverywhere(0), 56); }, 10));
    size_t late = m.AddPeer();
    m.Floor(late);
    ASSERT_TRUE(m.StepUntil([&] { return m.Character(late, 0) && m.Character(late, 1); }, 20));
    m.Step(Wait() + 1);
    // The victims have not regenerated meanwhile? They do; every peer follows the owner's health.
    for (size_t v : {size_t(0), size_t(1)}) {
        std::vector<float> h = m.HealthEverywhere(v);
        EXPECT_NEAR(h[late], h[v], 4.0f) << v << ": " << ::testing::PrintToString(h);
        EXPECT_LT(h[late], 100) << v;
    }
}

// Kills made through hit boxes reach a low kill limit: the round ends at once on every peer, long before its
// clock, and names the winner.
TEST_P(Combat, KillLimitReachedByKillsEndsTheRoundEarlyEverywhere) {
    struct Case {
        const char* mode;
        std::vector<Team> teams;
        std::string winner;  // empty: the killer's name
    };
    for (const Case& c : {Case{"TDM", {Team::Delta, Team::Recon, Team::Recon}, "DELTA"},
                          Case{"FFA", {Team::All, Team::All, Team::All}, ""}}) {
        SCOPED_TRACE(c.mode);
        MatchRoom room;
        room.mode = c.mode;
        room.timeRoom = 600;
        room.maxKills = 2;
        CombatCluster m(3, room, GetParam().link);
        m.NoRegeneration();
        m.Start(c.teams);
        auto kill = [&](size_t victim) {
            for (int shot = 0; shot < 3; ++shot) {
                m.Hit(0, victim, "HeadBox", 24);
                m.Step(0.2f);
            }
            return m.StepUntil(
                [&] {
                    for (size_t on = 0; on < m.size(); ++on)
                        if (m.Property(on, 0, "Kills") != static_cast<int>(victim)) return false;
                    return true;
                },
                10);
        };
        ASSERT_TRUE(kill(1));
        m.Step(Wait());
        EXPECT_FALSE(m.Every([](MatchScene& s) { return s.timer->isFinish; })) << "one kill below the limit";
        ASSERT_TRUE(kill(2));
        ASSERT_TRUE(
            m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->isFinish; }); }, 10));
        std::string winner = c.winner.empty() ? m.Nick(0) : c.winner;
        for (size_t on = 0; on < m.size(); ++on) {
            MatchScene& s = m.scene(on);
            EXPECT_GT(s.timer->CurrentTime, 500) << on;
            EXPECT_EQ(s.ui->FinalWinnerLine.rfind(net::AsciiUpper(winner), 0), 0u)
                << on << ": " << s.ui->FinalWinnerLine;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Combat,
                         ::testing::Values(Link{"Clean", {}},
                                           Link{"Slow", net::LinkConditions{100, 20, 5, 0, 0}}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

net::ValueArray DamageArgs(float damage, const std::string& killer, game::DamageCause cause, int gun,
                           int sender, bool head = false) {
    return {net::Value(damage),           net::Value(killer), net::Value(int32_t(cause)),
            net::Value(net::Vec3Value{}), net::Value(head),   net::Value(int32_t(gun)),
            net::Value(int32_t(sender))};
}

// A peer that sends what the protocol carries but no honest client would: the honest peers refuse the same
// hits, agree on every health and stay connected.
TEST_P(Combat, HostilePeersForgedHitsAreRefusedEverywhere) {
    CombatCluster m(4, Tdm(), GetParam().link);
    m.NoRegeneration();
    m.Start({Team::Delta, Team::Recon, Team::Recon});  // peer 3 watches without a character
    auto send = [&](size_t from, size_t victim, const net::ValueArray& args) {
        m.On(from, [&](MatchScene&) {
            return m.Character(from, victim)
                ->networkView()
                ->RPC("SyncDamage", net::RpcTarget::AllBuffered, args);
        });
    };
    using C = game::DamageCause;
    struct Forgery {
        const char* what;
        size_t from, victim;
        net::ValueArray args;
    };
    std::vector<Forgery> forged = {
        {"in another player's name", 2, 0, DamageArgs(24, m.Nick(1), C::Player, 0, m.Actor(1))},
        {"above the weapon's damage", 0, 1, DamageArgs(500, m.Nick(0), C::Player, 0, m.Actor(0))},
        {"from a player without a character", 3, 1, DamageArgs(10, m.Nick(3), C::Player, 0, m.Actor(3))},
        {"a fall for someone else", 0, 1, DamageArgs(10, m.Nick(0), C::FallDamage, 103, m.Actor(0))},
        {"no weapon", 0, 1, DamageArgs(10, m.Nick(0), C::Player, 99, m.Actor(0))},
        {"negative damage", 0, 1, DamageArgs(-50, m.Nick(0), C::Player, 0, m.Actor(0))},
        {"a cause that does not exist", 0, 1, DamageArgs(10, m.Nick(0), C(2), 0, m.Actor(0))},
    };
    for (const Forgery& f : forged) send(f.from, f.victim, f.args);
    // Faster than the sniper fires (one shot in 1.3 s): a burst of 20 in one frame.
    for (int i = 0; i < 20; ++i) send(0, 2, DamageArgs(10, m.Nick(0), C::Player, 5, m.Actor(0)));
    // Health is its owner's to announce.
    m.On(0, [&](MatchScene&) {
        return m.Character(0, 1)->networkView()->RPC("PickUpHealth", net::RpcTarget::All, {net::Value(1.0f)});
    });
    m.Step(Wait() + 1);

    EXPECT_TRUE(Near(m.HealthEverywhere(0), 100)) << ::testing::PrintToString(m.HealthEverywhere(0));
    EXPECT_TRUE(Near(m.HealthEverywhere(1), 100)) << ::testing::PrintToString(m.HealthEverywhere(1));
    // The burst allowance lets three sniper hits through (jitter may bunch honest shots), never twenty.
    std::vector<float> h2 = m.HealthEverywhere(2);
    EXPECT_TRUE(Agree(h2)) << ::testing::PrintToString(h2);
    EXPECT_GE(h2[0], 100 - 3 * 11 - 0.01f);
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_TRUE(m.client(i).inRoom()) << i;
        EXPECT_TRUE(m.Logged(i, "SyncDamage refused from actor")) << i;
    }
    // One line per sender per second, however many calls it sent.
    size_t lines = 0;
    for (const auto& e : m.log(1).entries())
        if (e.message.find("SyncDamage refused from actor " + std::to_string(m.Actor(0))) !=
            std::string::npos)
            ++lines;
    EXPECT_LE(lines, 2u);
}

}  // namespace

namespace {

// A remote copy's body looks at the owner's streamed look target, stands on the floor and holds the shown
// weapon by its grip; the owner's own body is hidden and poses nothing.
TEST(CombatPose, RemoteCopiesLookAtTheStreamedTargetAndHoldTheirWeapon) {
    CombatCluster m(2, MatchRoom{});
    m.Start({Team::Delta, Team::Recon});
    m.Step(1);
    game::vg_PlayerDamageManager* copy = m.Character(0, 1);
    ASSERT_TRUE(copy);
    auto* ik = copy->gameObject()->GetComponentInChildren<game::vg_PlayerIK>();
    ASSERT_TRUE(ik) << "the copy's body poses itself";
    engine::Animator* body = ik->m_Animator.get();
    ASSERT_TRUE(body);
    EXPECT_FLOAT_EQ(body->lookAtWeight(), 1);
    EXPECT_LT(engine::Vector3::Distance(body->lookAtPosition(), ik->Target->position()), 0.5f);
    // Standing: both feet on the floor (its top at 0), raised by the sole.
    for (auto goal : {engine::AvatarIKGoal::LeftFoot, engine::AvatarIKGoal::RightFoot}) {
        EXPECT_FLOAT_EQ(body->GetIKPositionWeight(goal), 1);
        EXPECT_NEAR(body->GetIKPosition(goal).y, ik->TerrainOffset, 0.02f);
    }
    // The left hand on the grip of the weapon in hand.
    ASSERT_TRUE(ik->hasGrip);
    auto* gun = ik->PlayerSync->CurrenGun.get();
    EXPECT_LT(engine::Vector3::Distance(body->GetIKPosition(engine::AvatarIKGoal::LeftHand),
                                        gun->LeftHandPosition->position()),
              1e-3f);
    EXPECT_GT(body->GetIKPositionWeight(engine::AvatarIKGoal::LeftHand), 0.9f);

    // The owner turns: the copy's look point follows.
    const engine::Vector3 before = body->lookAtPosition();
    m.On(1, [&](MatchScene&) {
        m.Character(1, 1)->transform()->setRotation(engine::Quaternion::Euler(0, 90, 0));
        return 0;
    });
    ASSERT_TRUE(
        m.StepUntil([&] { return engine::Vector3::Distance(body->lookAtPosition(), before) > 5; }, 5));

    auto* own = m.Character(1, 1)->gameObject()->GetComponentInChildren<game::vg_PlayerIK>();
    EXPECT_FALSE(own) << "the owner's body is hidden";
}

}  // namespace
