// A shot across peers: the shooter's bullet reaches the target's hit box on the shooter's peer, and
// every other peer replays the shot on the shooter's copy without hurting anyone.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_SpawnPoint.h"
#include "game/player/PlayerTypes.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_NetworkGun.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "game/weapons/vg_Projectile.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using test::MatchCluster;
using test::MatchScene;

namespace {

// Each peer's scene gets what a map adds: a floor, the object pools, the touch controls' hub, and
// two spawn points facing each other 12 m apart.
void BuildArena(MatchCluster& m, size_t i) {
    m.On(i, [&](MatchScene& s) {
        engine::World& w = m.net().world(i);
        engine::GameObject* floor = w.CreateGameObject("Floor");
        floor->setTag("Concrete");
        floor->transform()->setPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->size = {60, 1, 60};
        engine::GameObject* poolGo = w.CreateGameObject("ObjectPooling");
        poolGo->SetActive(false);
        auto* pool = poolGo->AddComponent<game::vg_ObjectPooling>();
        for (const char* name : {"bullet", "blood", "decal", "decalc"})
            pool->RegistreOnStart.push_back(
                {name,
                 engine::Assets::Of(w).LoadTemplate(std::string(name) == "bullet" ? "Bullet" : "BulletDecal"),
                 40});
        poolGo->SetActive(true);
        w.CreateGameObject("TouchHelper")->AddComponent<game::vg_TouchHelper>();
        game::vg_GameData::Instance()->HealthRegeneration = false;  // health reads exactly what hits took
        s.gm->DeltaSpawnPoint.clear();
        s.gm->ReconSpawnPoint.clear();
        auto point = [&](game::Team team, engine::Vector3 at, float yaw) {
            engine::GameObject* p = w.CreateGameObject("Spawn");
            p->SetActive(false);
            p->transform()->SetPositionAndRotation(at, engine::Quaternion::Euler(0, yaw, 0));
            auto* sp = p->AddComponent<game::vg_SpawnPoint>();
            sp->m_Team = team;
            sp->SpawnSpace = 0;
            p->SetActive(true);
        };
        point(game::Team::Delta, {0, 0, 0}, 0);
        point(game::Team::Recon, {0, 0, 12}, 180);
        return 0;
    });
}

// The player objects this peer holds (its own and the copies), by owner actor.
game::vg_PlayerSync* PlayerOf(MatchCluster& m, size_t peer, size_t owner) {
    return m.On(peer, [&](MatchScene&) -> game::vg_PlayerSync* {
        int actor = m.client(owner).localPlayer()->actorNumber;
        for (auto* sync : m.net().world(peer).FindObjectsOfType<game::vg_PlayerSync>()) {
            auto* view = sync->GetComponent<net::NetworkView>();
            if (view && view->ownerActor() == actor) return sync;
        }
        return nullptr;
    });
}

// Three peers in a team match: peer 0 (Delta) faces peer 1 (Recon) 12 m ahead; peer 2 only watches.
void FaceOff(MatchCluster& m) {
    m.Open();
    for (size_t i = 0; i < m.size(); ++i) BuildArena(m, i);
    ASSERT_TRUE(m.StepUntil([&] {
        return m.Every([](MatchScene& s) { return s.gm->GameMatchState == game::MatchState::Playing; });
    }));
    m.On(0, [](MatchScene& s) {
        s.ui->JoinTeam(1);
        return 0;
    });
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    ASSERT_TRUE(m.StepUntil([&] {
        for (size_t peer = 0; peer < m.size(); ++peer)
            for (size_t owner = 0; owner < 2; ++owner)
                if (!PlayerOf(m, peer, owner)) return false;
        return true;
    }));
    m.Step(3.5f);  // spawn protection over, weapons drawn, copies placed by the stream
}

test::MatchRoom TeamRoom() {
    test::MatchRoom room;
    room.mode = "TDM";
    return room;
}

struct Link {
    const char* name;
    net::LinkConditions link;
};

class ShotReplayOver : public ::testing::TestWithParam<Link> {};

TEST_P(ShotReplayOver, AShotHitsTheTargetOnTheShootersPeerAndReplaysHarmlesslyOnTheOthers) {
    game::RegisterPlayerMovementTypes();
    MatchCluster m(3, TeamRoom(), 1.0f / 30, GetParam().link);
    FaceOff(m);
    if (HasFatalFailure()) return;
    game::vg_Gun* gun = m.On(0, [](MatchScene& s) {
        return s.gm->OurPlayer->GetComponentInChildren<game::vg_GunManager>(true)->GetCurrentWeapon();
    });
    ASSERT_TRUE(gun);
    float targetBefore = PlayerOf(m, 0, 1)->GetComponent<game::vg_PlayerDamageManager>()->health;
    m.On(0, [](MatchScene&) {
        game::vg_TouchHelper::Instance()->FireDown = true;
        return 0;
    });
    m.Step(1.0f / 30);  // one frame: one shot
    m.On(0, [](MatchScene&) {
        game::vg_TouchHelper::Instance()->FireDown = false;
        return 0;
    });
    m.net().Settle();
    int shots = gun->shotsFired;
    ASSERT_EQ(shots, 1);

    // The shooter's bullet reached the target's hit box (its head, at eye height): the health fell
    // by the weapon's damage plus the part's bonus, on every peer alike.
    for (size_t peer = 0; peer < m.size(); ++peer) {
        game::vg_PlayerSync* target = PlayerOf(m, peer, 1);
        ASSERT_TRUE(target) << peer;
        EXPECT_FLOAT_EQ(target->GetComponent<game::vg_PlayerDamageManager>()->health,
                        targetBefore - gun->Info->Damage - 20)
            << peer;
    }

    // Every other peer replayed each shot on the shooter's copy, with its third-person weapon.
    for (size_t peer = 1; peer < m.size(); ++peer) {
        game::vg_PlayerSync* copy = PlayerOf(m, peer, 0);
        EXPECT_EQ(copy->replayedFireSync, shots) << peer;
        ASSERT_TRUE(copy->CurrenGun) << peer;
        EXPECT_EQ(copy->CurrenGun->GetWeaponID(), gun->GunID);
        EXPECT_EQ(copy->CurrenGun->replayedShots, shots);
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Links, ShotReplayOver,
                         ::testing::Values(Link{"Clean", {}}, Link{"Lossy", {100, 30, 5, 5, 0}}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

// A peer that does not own the character cannot make the copies fire; the owner cannot make them
// create thrown objects faster than its weapon throws, nor with a weapon that does not throw.
TEST(ShotReplay, CopiesRefuseWeaponCallsNoHonestOwnerSends) {
    game::RegisterPlayerMovementTypes();
    MatchCluster m(3, TeamRoom());
    FaceOff(m);
    if (HasFatalFailure()) return;
    auto viewOf = [&](size_t owner) {
        return PlayerOf(m, owner, owner)->GetComponent<net::NetworkView>()->viewId();
    };
    net::ValueArray shot{net::Value(int32_t(game::GunType::Machinegun)),
                         net::Value(engine::Vector3{0, 1, 12}.toValue())};
    for (int i = 0; i < 5; ++i) m.client(2).rpc(viewOf(0), "FireSync", shot, net::RpcTarget::Others);
    net::ValueArray toss{net::Value(0.0f), net::Value(engine::Vector3{0, 2, 11}.toValue()),
                         net::Value(engine::Quaternion::identity().toValue()),
                         net::Value(engine::Vector3{0, 0, 0}.toValue())};
    for (int i = 0; i < 5; ++i) m.client(1).rpc(viewOf(1), "FireGrenadeRpc", toss, net::RpcTarget::Others);
    m.net().Settle();
    for (size_t peer : {size_t(1), size_t(2)}) EXPECT_EQ(PlayerOf(m, peer, 0)->replayedFireSync, 0) << peer;
    for (size_t peer : {size_t(0), size_t(2)})
        EXPECT_TRUE(m.net().world(peer).FindObjectsOfType<game::vg_Projectile>().empty()) << peer;

    // With the grenade in hand, a flood of throws in one frame makes one copy.
    m.On(1, [](MatchScene& s) {
        s.gm->OurPlayer->GetComponentInChildren<game::vg_GunManager>(true)->ChangeToInstant(2);
        return 0;
    });
    m.Step(1.1f);  // drawn; the refusal warning above may show again
    for (int i = 0; i < 30; ++i) m.client(1).rpc(viewOf(1), "FireGrenadeRpc", toss, net::RpcTarget::Others);
    m.net().Settle();
    for (size_t peer : {size_t(0), size_t(2)}) {
        EXPECT_EQ(m.net().world(peer).FindObjectsOfType<game::vg_Projectile>().size(), 1u) << peer;
        EXPECT_TRUE(m.Logged(peer, "FireGrenadeRpc refused (faster than it throws)")) << peer;
        EXPECT_TRUE(m.client(peer).inRoom());
    }
}
