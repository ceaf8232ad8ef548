// The shipped maps: each loads cleanly, bakes its navigation once, keeps its spawn points on the mesh,
// and lets an agent cross from one team's spawn to the other's around the cover between them.
#include <gtest/gtest.h>

#include <map>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/match/MatchTypes.h"
#include "game/player/PlayerTypes.h"

namespace orva::engine {
namespace {

// Prepares a world that can load the maps from the source tree. Derived fixtures load their map in
// their own constructor, which runs after this one has set the content root and created the
// navigation world.
class MapFixture : public ::testing::Test {
  protected:
    MapFixture() : world_(WorldOptions{"map", 1, 0.02f, false}), scope_(world_) {
        // log_ is declared below the world but is already filled in here, since member
        // initialisers run before the constructor body. The sink must be attached before a map
        // loads, or the load's warnings and errors would be missed.
        world_.log().AddSink(log_);
        Assets::Of(world_).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
        NavMeshWorld::Of(world_);  // present before the load, so the load bakes
    }

    // Groups the spawn points by the name of their parent object, which stands for the team. Each
    // tagged object must therefore have a parent.
    std::map<std::string, std::vector<GameObject*>> SpawnsByTeam() {
        std::map<std::string, std::vector<GameObject*>> out;
        for (GameObject* go : world_.FindGameObjectsWithTag("SpawnPoint"))
            out[go->transform()->parent()->gameObject()->name()].push_back(go);
        return out;
    }

    World world_;
    // Declared after world_, so it is destroyed first and never outlives the world it made
    // current.
    World::Scope scope_;
    std::shared_ptr<CaptureSink> log_ = std::make_shared<CaptureSink>();
    Scene* scene_ = nullptr;
};

class MapTest : public MapFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    MapTest() { scene_ = SceneManager::LoadSceneNow(world_, GetParam()); }
};

class FlagMapTest : public MapFixture {
  protected:
    FlagMapTest() { scene_ = SceneManager::LoadSceneNow(world_, "Citadel"); }
};

TEST_P(MapTest, LoadsCleanlyAndBakesItsNavigationOnce) {
    ASSERT_NE(scene_, nullptr);
    EXPECT_EQ(log_->Count(LogLevel::Error), 0u);
    EXPECT_EQ(log_->Count(LogLevel::Warning), 0u);
    EXPECT_TRUE(NavMeshWorld::Of(world_).hasMesh());
    // A lower bound only, so a map can gain colliders without upsetting the test.
    EXPECT_GT(PhysicsWorld::Of(world_).colliderCount(), 30u);
    ASSERT_NE(world_.Find("Anchors/Match"), nullptr);
    EXPECT_NE(world_.Find("Anchors/Kits"), nullptr);
    EXPECT_NE(world_.Find("Anchors/Pickups"), nullptr);

    // A second load of the same map (another device in the same process) takes the cached bake.
    uint64_t bakes = NavMeshWorld::bakeCount();
    World other(WorldOptions{"other", 1, 0.02f, false});
    // Makes the second world current on top of the fixture's scope, and ends before that world is
    // destroyed.
    World::Scope scope(other);
    Assets::Of(other).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
    NavMeshWorld::Of(other);
    ASSERT_NE(SceneManager::LoadSceneNow(other, GetParam()), nullptr);
    EXPECT_TRUE(NavMeshWorld::Of(other).hasMesh());
    // The bake counter is static and covers all worlds in the process, so an unchanged value shows
    // that the second world got its mesh without baking.
    EXPECT_EQ(NavMeshWorld::bakeCount(), bakes);
}

TEST_P(MapTest, EverySpawnPointAndAnchorIsOnTheMesh) {
    auto teams = SpawnsByTeam();
    // Indexing the map with a missing team creates an empty list, so an absent team fails the size
    // check with its name printed.
    for (const char* team : {"Delta", "Recon", "All"}) EXPECT_GE(teams[team].size(), 4u) << team;
    std::vector<GameObject*> points = world_.FindGameObjectsWithTag("SpawnPoint");
    // Anchors join the spawn points so that both go through the same checks. The Match anchor is
    // exempt and need not lie on the mesh.
    for (GameObject* a : world_.FindGameObjectsWithTag("Anchor")) {
        if (a->name() != "Match") points.push_back(a);
    }
    for (GameObject* go : points) {
        Vector3 p = go->transform()->position();
        NavMeshHit hit;
        // The search radius of 0.5 is wider than the limits that follow, so a point just off the
        // mesh still gets a hit and then fails on its measured distance.
        ASSERT_TRUE(NavMeshWorld::Of(world_).SamplePosition(p, &hit, 0.5f))
            << go->name() << " " << p.x << "," << p.z;
        EXPECT_LT(Vector3::Distance({p.x, 0, p.z}, {hit.position.x, 0, hit.position.z}), 0.05f) << go->name();
        EXPECT_NEAR(hit.position.y, p.y, 0.2f) << go->name();
    }
    // One connected level: every point can be walked to from the first Delta spawn (up the stairs
    // and ramps included).
    Vector3 from = SpawnsByTeam()["Delta"].front()->transform()->position();
    NavMeshPath path;
    for (GameObject* go : points) {
        ASSERT_TRUE(NavMeshWorld::Of(world_).CalculatePath(from, go->transform()->position(), path))
            << go->name();
        // Getting a path is not enough: its status must also say that it reaches the target.
        EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete)
            << go->transform()->parent()->gameObject()->name() << "/" << go->name();
    }
}

TEST_P(MapTest, AnAgentCrossesFromOneSpawnToTheOtherAroundTheCover) {
    auto teams = SpawnsByTeam();
    Vector3 from = teams["Delta"].front()->transform()->position();
    Vector3 to = teams["Recon"].front()->transform()->position();
    // Something stands between the two at chest height.
    EXPECT_TRUE(PhysicsWorld::Of(world_).Linecast(from + Vector3{0, 1.5f, 0}, to + Vector3{0, 1.5f, 0}));

    GameObject* go = world_.CreateGameObject("Agent");
    go->transform()->setPosition(from);
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->speed = 8;
    agent->stoppingDistance = 1;
    // One frame runs before the destination is set, which gives the new component its start.
    world_.Frame(0.02f);
    ASSERT_TRUE(agent->SetDestination(to));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    // A walkable distance clearly longer than the straight line shows that the path bends around
    // the cover.
    EXPECT_GT(agent->remainingDistance(), Vector3::Distance(from, to) + 0.5f);
    // At most 1500 frames of 0.02, or 30 seconds of game time, so an agent that gets stuck fails
    // the checks below and does not hang the test.
    for (int i = 0; i < 50 * 30 && agent->remainingDistance() > agent->stoppingDistance; ++i)
        world_.Frame(0.02f);
    // One more second lets the agent brake, as it must be nearly at rest by the time its velocity
    // is checked.
    for (int i = 0; i < 50; ++i) world_.Frame(0.02f);
    Vector3 p = go->transform()->position();
    EXPECT_LE(Vector3::Distance({p.x, 0, p.z}, {to.x, 0, to.z}), agent->stoppingDistance + 0.1f);
    EXPECT_NEAR(p.y, to.y, 0.2f);
    EXPECT_LT(agent->velocity().magnitude(), 0.05f);
}

TEST_F(FlagMapTest, HasAFlagAtEachBase) {
    GameObject* delta = world_.Find("Anchors/Flags/DeltaFlag");
    GameObject* recon = world_.Find("Anchors/Flags/ReconFlag");
    ASSERT_TRUE(delta && recon);
    // Each flag stands by its own team's spawns.
    auto teams = SpawnsByTeam();
    float deltaToOwn =
        Vector3::Distance(delta->transform()->position(), teams["Delta"][0]->transform()->position());
    float deltaToOther =
        Vector3::Distance(delta->transform()->position(), teams["Recon"][0]->transform()->position());
    // The wide gap between the two limits means that flags swapped between the bases would fail
    // both checks.
    EXPECT_LT(deltaToOwn, 10);
    EXPECT_GT(deltaToOther, 40);
    EXPECT_GT(Vector3::Distance(delta->transform()->position(), recon->transform()->position()), 40);
}

// A player's capsule reaches the upper levels the way a player would: up the stairs and the ramps.
TEST_F(MapFixture, CharactersWalkUpTheStairsAndRampsOfTheMaps) {
    // One walk: where the feet start, which way and for how long to go, and the height of the
    // surface to be reached.
    struct Case {
        const char* map;
        Vector3 startFeet;
        Vector3 direction;
        float seconds;
        float topY;
    };
    const Case cases[] = {
        {"Harbor", {-15, 0, 2.5f}, {1, 0, 0}, 3, 3},       // deck stairs
        {"Harbor", {3, 0, -13}, {1, 0, 0}, 2, 1.5f},       // dock ramp
        {"Citadel", {-20, 0, 0}, {-1, 0, 0}, 2, 1},        // Delta base ramp
        {"Citadel", {0, 0, -16 + 1.5f}, {0, 0, 1}, 3, 3},  // bridge stairs
    };
    for (const Case& c : cases) {
        ASSERT_NE(SceneManager::LoadSceneNow(world_, c.map), nullptr);
        GameObject* go = world_.CreateGameObject("Walker");
        go->setLayer(Layer::Player);
        // The transform sits 1 above the feet, as the subtraction further down shows, so 1.1
        // starts the walker 0.1 clear of the ground.
        go->transform()->setPosition(c.startFeet + Vector3{0, 1.1f, 0});
        auto* cc = go->AddComponent<CharacterController>();
        for (int i = 0; i < static_cast<int>(c.seconds * 50); ++i) {
            // Move takes a displacement, not a speed: 4 units per second over 0.02 s is 0.08 per
            // step, or 12 units in a 3 second case. The steady push down keeps the capsule in
            // contact with the steps and slopes.
            cc->Move(c.direction * (4 * 0.02f) + Vector3{0, -0.2f, 0});
            world_.Frame(0.02f);
        }
        float feet = go->transform()->position().y - 1;
        // The capsule comes to rest its skin width above the surface, so that is added to the
        // expected height.
        EXPECT_NEAR(feet, c.topY + cc->skinWidth, 0.1f)
            << c.map << " from " << c.startFeet.x << "," << c.startFeet.z;
        EXPECT_TRUE(cc->isGrounded()) << c.map;
        // Removed at once, so that this walker cannot stand in the way of the next case.
        world_.DestroyImmediate(go);
    }
}

// Runs each MapTest case once per map. The flag test is outside this list and loads Citadel by
// itself.
INSTANTIATE_TEST_SUITE_P(Maps, MapTest, ::testing::Values("Harbor", "Citadel"));

}  // namespace
}  // namespace orva::engine
