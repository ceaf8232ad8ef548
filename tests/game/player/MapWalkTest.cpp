// The shipped player template on the shipped maps: up the stairs, up the ladder onto the upper level,
// and into the air from the jump pad.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/nav/NavMesh.h"
#include "game/player/vg_Autopilot.h"
#include "game/player/vg_Ladder.h"
#include "tests/game/player/PlayerFixture.h"

namespace orva::game::testing {
namespace {

using engine::Vector3;

struct Route {
    const char* map;
    Vector3 stairsStart;
    float stairsYaw;
    Vector3 ladderStart;
    float ladderYaw;
    Vector3 padStart;
    float padYaw;
};

class MapWalk : public PlayerFixture, public ::testing::WithParamInterface<Route> {
  protected:
    MapWalk() {
        engine::NavMeshWorld::Of(world);  // present before the load, so the load bakes
        engine::SceneManager::LoadSceneNow(world, GetParam().map, engine::LoadSceneMode::Additive);
        Frame();
    }

    // A fresh copy of the shipped template standing at feet, facing yaw.
    vg_FirstPersonController* Spawn(Vector3 feet, float yaw) {
        if (current) engine::DestroyImmediate(current->gameObject());
        engine::GameObject* go = engine::Resources::Instantiate("Player1", feet + Vector3{0, 1.1f, 0},
                                                                engine::Quaternion::Euler(0, yaw, 0));
        current = go ? go->GetComponent<vg_FirstPersonController>() : nullptr;
        Frame(10);
        return current;
    }

    // Holds the stick forward until done() or the time runs out; returns the highest feet height.
    template <class Done>
    float Forward(vg_FirstPersonController* c, float seconds, Done done) {
        float top = FeetY(c);
        stick->SetKeyInput(0, 1);
        for (int i = 0; i < static_cast<int>(seconds / kFrame) && !done(); ++i) {
            Frame();
            top = std::max(top, FeetY(c));
        }
        stick->SetKeyInput(0, 0);
        return top;
    }

    vg_FirstPersonController* current = nullptr;
};

TEST_P(MapWalk, StairsLadderAndJumpPadAllLeadUp) {
    const Route& r = GetParam();
    EXPECT_EQ(log->Count(engine::LogLevel::Error), 0u);
    ASSERT_NE(world.FindObjectOfType<vg_Ladder>(), nullptr);

    vg_FirstPersonController* c = Spawn(r.stairsStart, r.stairsYaw);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->isGrounded());
    Forward(c, 4, [&] { return FeetY(c) > 2.9f; });
    EXPECT_GT(FeetY(c), 2.9f) << "stairs";

    c = Spawn(r.ladderStart, r.ladderYaw);
    bool climbed = false;
    Forward(c, 10, [&] {
        climbed |= c->isClimbing;
        return climbed && !c->isClimbing && !c->MoveToStarted;
    });
    Frame(20);
    EXPECT_TRUE(climbed);
    EXPECT_FALSE(c->isClimbing);
    EXPECT_GT(FeetY(c), 2.9f) << "ladder";
    EXPECT_TRUE(c->isGrounded());

    c = Spawn(r.padStart, r.padYaw);
    float top = Forward(c, 3, [&] { return FeetY(c) > 5; });
    Frame(150);
    EXPECT_GT(top, 5) << "jump pad";
}

// Players spawn on the floor under each spawn point; a capsule placed exactly on it must stand there.
TEST_P(MapWalk, StandsOnEverySpawnPointWhenPlacedExactlyOnTheFloor) {
    std::vector<engine::GameObject*> points = world.FindGameObjectsWithTag("SpawnPoint");
    ASSERT_FALSE(points.empty());
    for (engine::GameObject* point : points) {
        SCOPED_TRACE(point->name());
        Vector3 at = point->transform()->position();
        engine::RaycastHit ground;
        ASSERT_TRUE(physics.Raycast(at + Vector3{0, 1.5f, 0}, Vector3::down(), &ground, 3));
        if (current) engine::DestroyImmediate(current->gameObject());
        engine::GameObject* go = engine::Resources::Instantiate("Player1", ground.point + Vector3{0, 1, 0},
                                                                engine::Quaternion::Euler(0, 0, 0));
        ASSERT_NE(go, nullptr);
        current = go->GetComponent<vg_FirstPersonController>();
        float lowest = FeetY(current);
        for (int i = 0; i < 60; ++i) {
            Frame();
            lowest = std::min(lowest, FeetY(current));
        }
        EXPECT_TRUE(current->isGrounded());
        EXPECT_GE(lowest, ground.point.y - 0.002f);
    }
}

// The headless clients' autopilot walks the map through the keyboard and mouse path of the input layer.
TEST_P(MapWalk, AutopilotWandersBetweenNavigationPoints) {
    world.CreateGameObject("Desktop")->AddComponent<vg_DesktopInput>();
    vg_FirstPersonController* c = Spawn(GetParam().stairsStart, 0);
    ASSERT_NE(c, nullptr);
    vg_Autopilot* pilot = vg_Autopilot::Attach(world);
    Vector3 start = c->transform()->position();
    float farthest = 0;
    for (int i = 0; i < static_cast<int>(40 / kFrame); ++i) {
        Frame();
        farthest = std::max(farthest, Vector3::Distance(start, c->transform()->position()));
    }
    EXPECT_GE(pilot->destinationsReached, 2);
    EXPECT_GT(farthest, 5);
    EXPECT_GT(pilot->jumps, 0);
    EXPECT_EQ(log->Count(engine::LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ShippedMaps, MapWalk,
    ::testing::Values(Route{"Harbor", {-15, 0, 2.5f}, 90, {10.5f, 0, -2}, -90, {-4, 0, 10}, 0},
                      Route{"Citadel", {0, 0, -14.5f}, 0, {4.5f, 0, 4}, -90, {-6, 0, -14}, 0}),
    [](const auto& info) { return std::string(info.param.map); });

}  // namespace
}  // namespace orva::game::testing
