// Capture the flag across peers: pick-up, drop at the carrier's death, return by a team mate and after the
// countdown, capture; a carrier who leaves, a master who leaves while the flag lies on the ground, a late
// joiner, and a hostile peer's forged flag calls; clean and on a slow, lossy network.
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/SphereCollider.h"
#include "game/modes/ModesTypes.h"
#include "game/modes/vg_FlagInfo.h"
#include "game/modes/vg_GameModeObject.h"
#include "game/player/vg_PlayerSettings.h"
#include "tests/scenarios/combat/CombatCluster.h"

using namespace orva;
using engine::Vector3;
using game::Team;
using game::vg_FlagInfo;
using test::CombatCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

const Vector3 kDeltaHome{20, 1, 0}, kReconHome{-20, 1, 0};

MatchRoom Room(const char* mode = "CTF") {
    MatchRoom r;
    r.mode = mode;
    r.timeRoom = 600;
    return r;
}

class Ctf : public ::testing::TestWithParam<test::NamedLink> {
  protected:
    float Wait() const { return GetParam().link.latencyMs > 0 ? 3.0f : 0.5f; }
};

// The shipped map's layout in small: an object that exists only in CTF rooms, holding both flags.
void AddFlags(CombatCluster& m, size_t i, float returnSeconds) {
    m.On(i, [&](MatchScene&) {
        game::RegisterModesTypes();
        engine::World& w = m.net().world(i);
        engine::GameObject* holder = w.CreateGameObject("CaptureTheFlag");
        holder->SetActive(false);
        holder->AddComponent<game::vg_GameModeObject>()->m_GameMode = game::GameMode::CTF;
        for (auto [team, at, id] : {std::tuple{Team::Delta, kDeltaHome, 20}, {Team::Recon, kReconHome, 21}}) {
            engine::GameObject* f = w.CreateGameObject(std::string(game::EnumName(team)) + "Flag");
            f->transform()->SetParent(holder->transform(), false);
            f->transform()->setPosition(at);
            f->AddComponent<net::NetworkView>()->ViewId = id;
            f->AddComponent<engine::SphereCollider>()->radius = 1.5f;
            auto* info = f->AddComponent<vg_FlagInfo>();
            info->Team = team;
            info->ReturnTime = returnSeconds;
        }
        holder->SetActive(true);
        return 0;
    });
}

vg_FlagInfo* Flag(CombatCluster& m, size_t on, Team team) {
    return m.On(on, [&](MatchScene&) -> vg_FlagInfo* {
        for (auto* f : m.net().world(on).FindObjectsOfType<vg_FlagInfo>())
            if (f->Team == team) return f;
        return nullptr;
    });
}

// Where each peer sees the flag, and who carries it (actor number, 0 for nobody).
struct FlagState {
    Vector3 position;
    int carrier = 0;
    bool operator==(const FlagState& o) const {
        return Vector3::Distance(position, o.position) < 0.05f && carrier == o.carrier;
    }
};
std::ostream& operator<<(std::ostream& os, const FlagState& s) {
    return os << "(" << s.position.x << "," << s.position.y << "," << s.position.z << ") by " << s.carrier;
}
FlagState StateOn(CombatCluster& m, size_t on, Team team) {
    vg_FlagInfo* f = Flag(m, on, team);
    if (!f) return {{-999, -999, -999}, -1};
    FlagState s{f->transform()->position(), 0};
    if (f->m_CarryingPlayer && f->m_CarryingPlayer->networkView())
        s.carrier = f->m_CarryingPlayer->networkView()->ownerActor();
    return s;
}
bool Everywhere(CombatCluster& m, Team team, const std::function<bool(const FlagState&)>& pred) {
    for (size_t on = 0; on < m.size(); ++on)
        if (!pred(StateOn(m, on, team))) return false;
    return true;
}
bool AllAgree(CombatCluster& m, Team team) {
    FlagState first = StateOn(m, 0, team);
    return Everywhere(m, team, [&](const FlagState& s) { return s == first; });
}
std::string Describe(CombatCluster& m, Team team) {
    std::string out;
    for (size_t on = 0; on < m.size(); ++on) out += ::testing::PrintToString(StateOn(m, on, team)) + "; ";
    return out;
}

// Peer i's own character stands at p (its copies follow through the stream).
void Teleport(CombatCluster& m, size_t i, Vector3 p) {
    m.On(i, [&](MatchScene& s) {
        if (s.gm->OurPlayer) s.gm->OurPlayer->transform()->setPosition(p);
        return 0;
    });
}

// Three head shots from `shooter` kill `victim`'s character on every peer.
void Kill(CombatCluster& m, size_t shooter, size_t victim) {
    for (int k = 0; k < 3; ++k) {
        auto* before = m.Character(shooter, victim);
        ASSERT_TRUE(before);
        float h = before->health;
        m.Hit(shooter, victim, "HeadBox", 24);
        ASSERT_TRUE(m.StepUntil(
            [&] {
                auto* c = m.Character(shooter, victim);
                return !c || c->health < h;
            },
            10))
            << k << " state " << int(m.scene(shooter).gm->GameMatchState) << " h " << h << " enabled "
            << before->DamageEnabled << " everywhere " << ::testing::PrintToString(m.HealthEverywhere(victim))
            << " prot " << before->protecTime << " dead " << before->dead << " " << [&] {
                   std::string out;
                   for (auto& l : m.net().serverLog()) out += "relay: " + l + "\n";
                   for (size_t i = 0; i < m.size(); ++i)
                       for (auto& e : m.log(i).entries())
                           if (e.level != engine::LogLevel::Info) out += e.message + "\n";
                   return out;
               }();
    }
    ASSERT_TRUE(
        m.StepUntil([&] { return !m.Character(victim, victim) || m.Character(victim, victim)->dead; }));
}

// Peer i's feed lines about flags and kills, without joins and departures.
std::vector<std::string> FeedLines(CombatCluster& m, size_t i) {
    std::vector<std::string> out;
    if (game::vg_KillFeed* f = m.Feed(i))
        for (const auto& l : f->Lines)
            if (l.GunID != 777 || l.HowKill.find("lag") != std::string::npos)
                out.push_back(l.Killer + "|" + l.HowKill + "|" + l.Killed);
    return out;
}

CombatCluster* StartCtf(std::unique_ptr<CombatCluster>& m, size_t peers, std::vector<Team> teams,
                        net::LinkConditions link, float returnSeconds, MatchRoom room) {
    m = std::make_unique<CombatCluster>(peers, room, link);
    m->NoRegeneration();
    m->Open();
    for (size_t i = 0; i < m->size(); ++i) {
        m->Floor(i);
        m->AddKillFeed(i);
        AddFlags(*m, i, returnSeconds);
    }
    for (size_t i = 0; i < teams.size(); ++i) m->Spawn(i, teams[i]);
    // A CTF room waits for both teams, then starts with fresh characters; their spawn protection ends.
    EXPECT_TRUE(m->StepUntil(
        [&] {
            if (!m->AllSeeAll(teams.size()) || !m->Every([](MatchScene& s) {
                    return s.timer->Initialized && !s.timer->IsInvoking("StartTime");
                }))
                return false;
            for (size_t on = 0; on < m->size(); ++on)
                for (size_t of = 0; of < teams.size(); ++of)
                    if (m->Character(on, of)->protecTime > 0) return false;
            return true;
        },
        30));
    return m.get();
}

TEST_P(Ctf, PickUpCaptureDropAndReturnsAgreeOnEveryPeer) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m =
        *StartCtf(owner, 3, {Team::Recon, Team::Delta, Team::Recon}, GetParam().link, 4, Room());
    // Peer 0 (Recon, the master), peer 1 (Delta), peer 2 (Recon).
    int delta = m.Actor(1);

    // A Delta player at his own flag at home: nothing happens.
    Teleport(m, 1, kDeltaHome);
    m.Step(Wait());
    EXPECT_TRUE(Everywhere(m, Team::Delta, [](const FlagState& s) {
        return s == FlagState{kDeltaHome, 0};
    })) << Describe(m, Team::Delta);

    // He takes the Recon flag: carried on every peer; only his peer announces it.
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(m.StepUntil([&] {
        return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == delta; });
    })) << Describe(m, Team::Recon);
    m.Step(Wait());
    for (size_t on = 0; on < m.size(); ++on)
        EXPECT_EQ(FeedLines(m, on), std::vector<std::string>{m.Nick(1) + "|Obtained at the Recon flag|"})
            << on;

    // He brings it home while his own flag is there: a capture, one team point, the capturer's points only.
    Teleport(m, 1, kDeltaHome + Vector3{2, 0, 0});
    ASSERT_TRUE(m.StepUntil([&] { return m.RoomProperty(0, "Team1Score") == 1; }, 10));
    m.Step(Wait());
    for (size_t on = 0; on < m.size(); ++on) {
        EXPECT_EQ(m.RoomProperty(on, "Team1Score"), 1) << on;
        EXPECT_EQ(m.RoomProperty(on, "Team2Score"), 0) << on;
        EXPECT_GE(m.Property(on, 1, "Score"), 150) << on;
        EXPECT_LE(m.Property(on, 1, "Score"), 199) << on;
        EXPECT_EQ(m.Property(on, 0, "Score"), 0) << on;
    }
    EXPECT_TRUE(Everywhere(m, Team::Recon, [](auto& s) {
        return s == FlagState{kReconHome, 0};
    })) << Describe(m, Team::Recon);

    // He takes it again and dies on the way: the master drops it where he fell, the same spot everywhere.
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(
        m.StepUntil([&] { return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == delta; }); }));
    Vector3 fall = kReconHome + Vector3{6, 0, 3};
    Teleport(m, 1, fall);
    ASSERT_TRUE(
        m.StepUntil([&] { return Vector3::Distance(StateOn(m, 0, Team::Recon).position, fall) < 0.5f; }));
    Kill(m, 2, 1);
    ASSERT_TRUE(
        m.StepUntil([&] { return Everywhere(m, Team::Recon, [](auto& s) { return s.carrier == 0; }); }));
    m.Step(0.5f);
    ASSERT_TRUE(AllAgree(m, Team::Recon)) << Describe(m, Team::Recon);
    Vector3 dropped = StateOn(m, 0, Team::Recon).position;
    EXPECT_LT(Vector3::Distance(dropped, fall), 0.5f);

    // A Recon player touches his dropped flag: home at once, with no announcement.
    size_t linesBefore = FeedLines(m, 0).size();
    Teleport(m, 2, dropped);
    ASSERT_TRUE(m.StepUntil(
        [&] { return Everywhere(m, Team::Recon, [](auto& s) {
                  return s == FlagState{kReconHome, 0};
              }); }, 3))
        << Describe(m, Team::Recon);
    Teleport(m, 2, {-10, 0, 20});

    // The Delta player, respawned, takes it again and dies: with nobody touching it, it is home after the
    // return time (4 s).
    ASSERT_TRUE(m.StepUntil([&] { return m.Character(1, 1) && !m.Character(1, 1)->dead; }, 15));
    m.Step(4);
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(
        m.StepUntil([&] { return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == delta; }); }));
    Teleport(m, 1, fall);
    m.Step(Wait());
    Kill(m, 2, 1);
    ASSERT_TRUE(m.StepUntil([&] {
        return Everywhere(m, Team::Recon, [](auto& s) {
            return s.carrier == 0 && !(s == FlagState{kReconHome, 0});
        });
    }));
    m.Step(2);
    EXPECT_FALSE(Everywhere(m, Team::Recon, [](auto& s) { return s == FlagState{kReconHome, 0}; }));
    ASSERT_TRUE(m.StepUntil(
        [&] { return Everywhere(m, Team::Recon, [](auto& s) {
                  return s == FlagState{kReconHome, 0};
              }); }, 4))
        << Describe(m, Team::Recon);

    // The feed: the same flag and kill lines in the same order on every peer.
    m.Step(Wait());
    std::vector<std::string> lines = FeedLines(m, 0);
    EXPECT_EQ(lines.size(), linesBefore + 2);  // a pick-up and a kill
    for (size_t on = 1; on < m.size(); ++on) EXPECT_EQ(FeedLines(m, on), lines) << on;
    for (size_t on = 0; on < m.size(); ++on) {
        vg_FlagInfo* f = Flag(m, on, Team::Recon);
        EXPECT_EQ(f->Pickups, 3) << on;
        EXPECT_EQ(f->Captures, 1) << on;
        EXPECT_EQ(f->Drops, 2) << on;
    }
}

TEST_P(Ctf, NoCaptureWhileTheCarriersOwnFlagIsAway) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m = *StartCtf(owner, 2, {Team::Recon, Team::Delta}, GetParam().link, 30, Room());
    // Each carries the other's flag; the Delta carrier reaches his base while his own flag is away.
    Teleport(m, 0, kDeltaHome);
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(m.StepUntil([&] {
        return Everywhere(m, Team::Delta, [&](auto& s) { return s.carrier == m.Actor(0); }) &&
               Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == m.Actor(1); });
    }));
    Teleport(m, 1, kDeltaHome);
    m.Step(Wait() + 1);
    EXPECT_EQ(m.RoomProperty(0, "Team1Score"), 0);
    EXPECT_TRUE(Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == m.Actor(1); }))
        << Describe(m, Team::Recon);
}

TEST_P(Ctf, ACarrierWhoLeavesDropsTheFlagWhereHeStood) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m =
        *StartCtf(owner, 3, {Team::Recon, Team::Recon, Team::Delta}, GetParam().link, 5, Room());
    Teleport(m, 2, kReconHome);
    ASSERT_TRUE(m.StepUntil(
        [&] { return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == m.Actor(2); }); }));
    Vector3 stood = kReconHome + Vector3{8, 0, -4};
    Teleport(m, 2, stood);
    ASSERT_TRUE(m.StepUntil([&] {
        for (size_t on : {0, 1})
            if (Vector3::Distance(StateOn(m, on, Team::Recon).position, stood) > 0.3f) return false;
        return true;
    }));
    m.client(2).disconnect();
    auto twoAgree = [&](const std::function<bool(const FlagState&)>& pred) {
        return pred(StateOn(m, 0, Team::Recon)) && pred(StateOn(m, 1, Team::Recon)) &&
               StateOn(m, 0, Team::Recon) == StateOn(m, 1, Team::Recon);
    };
    ASSERT_TRUE(m.StepUntil([&] { return twoAgree([](auto& s) { return s.carrier == 0; }); }, 10))
        << Describe(m, Team::Recon);
    EXPECT_LT(Vector3::Distance(StateOn(m, 0, Team::Recon).position, stood), 0.5f);
    ASSERT_TRUE(
        m.StepUntil([&] { return twoAgree([](auto& s) {
                              return s == FlagState{kReconHome, 0};
                          }); }, 8));
}

TEST_P(Ctf, MasterLeavesWhileTheFlagIsDownAndALateJoinerAgrees) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m =
        *StartCtf(owner, 3, {Team::Recon, Team::Delta, Team::Recon}, GetParam().link, 8, Room());
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(m.StepUntil(
        [&] { return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == m.Actor(1); }); }));
    Vector3 fall = kReconHome + Vector3{5, 0, 5};
    Teleport(m, 1, fall);
    m.Step(Wait());
    Kill(m, 2, 1);
    ASSERT_TRUE(
        m.StepUntil([&] { return Everywhere(m, Team::Recon, [](auto& s) { return s.carrier == 0; }); }));
    m.Step(Wait());
    FlagState down = StateOn(m, 1, Team::Recon);
    ASSERT_FALSE(down == (FlagState{kReconHome, 0}));

    // The master (peer 0) leaves; peer 1 takes over, and a newcomer arrives while the flag is still down.
    m.client(0).leaveRoom();
    ASSERT_TRUE(m.StepUntil([&] { return m.client(1).isMasterClient(); }));
    size_t late = m.AddPeer();
    m.Floor(late);
    m.AddKillFeed(late);
    AddFlags(m, late, 8);
    ASSERT_TRUE(m.StepUntil([&] { return StateOn(m, late, Team::Recon) == down; }, 10))
        << Describe(m, Team::Recon);
    // The new master brings it home after the countdown, on every peer still in the room.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            for (size_t on : {size_t(1), size_t(2), late})
                if (!(StateOn(m, on, Team::Recon) == FlagState{kReconHome, 0})) return false;
            return true;
        },
        20))
        << Describe(m, Team::Recon);
}

INSTANTIATE_TEST_SUITE_P(Links, Ctf, ::testing::Values(test::kCleanLink, test::kLossyReorderedLink),
                         test::LinkName<::testing::TestParamInfo<test::NamedLink>>);

TEST(CtfHostile, ForgedFlagCallsAreRefusedAlikeOnEveryPeer) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m = *StartCtf(owner, 3, {Team::Recon, Team::Delta, Team::Delta}, {}, 5, Room());
    size_t hostile = 2;
    int victimView = m.Character(hostile, 1)->networkView()->viewId();
    auto send = [&](const char* method, net::ValueArray args) {
        m.On(hostile, [&](MatchScene&) {
            return Flag(m, hostile, Team::Recon)
                ->networkView()
                ->RPC(method, net::RpcTarget::AllBuffered, args);
        });
    };
    // Another player's character as the pick-up, a capture without carrying, a drop and a return from a
    // peer that is not the master, a pick-up named for someone else.
    send("OnPickup", {net::Value(int32_t(m.Actor(hostile))), net::Value(int32_t(victimView))});
    send("OnPickup", {net::Value(int32_t(m.Actor(1))), net::Value(int32_t(victimView))});
    send("OnCapture", {net::Value(int32_t(m.Actor(hostile)))});
    send("OnDrop", {net::Value(Vector3{0, 50, 0})});
    send("OnReturn", {});
    m.Step(1);
    for (size_t on = 0; on < m.size(); ++on) {
        EXPECT_TRUE(StateOn(m, on, Team::Recon) == (FlagState{kReconHome, 0}))
            << on << Describe(m, Team::Recon);
        EXPECT_EQ(m.RoomProperty(on, "Team1Score"), 0);
    }
    EXPECT_TRUE(m.client(0).inRoom() && m.client(1).inRoom());
    // The honest game goes on: peer 1 takes the flag.
    Teleport(m, 1, kReconHome);
    ASSERT_TRUE(m.StepUntil(
        [&] { return Everywhere(m, Team::Recon, [&](auto& s) { return s.carrier == m.Actor(1); }); }));
}

TEST(CtfModes, FlagsExistOnlyInCaptureTheFlagRooms) {
    std::unique_ptr<CombatCluster> owner;
    CombatCluster& m = *StartCtf(owner, 2, {Team::Delta, Team::Recon}, {}, 5, Room("TDM"));
    for (size_t on = 0; on < m.size(); ++on) EXPECT_EQ(Flag(m, on, Team::Delta), nullptr) << on;
}

}  // namespace
