// Baking, the bake cache, sampling, paths and agents on small hand-made levels.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace orva::engine {
namespace {

WorldOptions Quiet() {
    WorldOptions o;
    o.logToStderr = false;
    return o;
}

BoxCollider* Box(World& w, Vector3 position, Vector3 size, const char* name = "Box") {
    GameObject* go = w.CreateGameObject(name);
    go->transform()->setPosition(position);
    auto* b = go->AddComponent<BoxCollider>();
    b->size = size;
    return b;
}

// A 20 x 20 floor with its top at y = 0, split by a wall along x = 0 that leaves a gap at z > 6.
void WallLevel(World& w) {
    Box(w, {0, -0.5f, 0}, {20, 1, 20}, "Floor");
    Box(w, {0, 1.5f, -2}, {1, 3, 16}, "Wall");
}

float PathLength(Vector3 from, const std::vector<Vector3>& corners) {
    float d = 0;
    for (Vector3 c : corners) d += Vector3::Distance(from, c), from = c;
    return d;
}

TEST(NavMeshTest, SamplingAboveTheFloorReturnsTheFloorPoint) {
    World w(Quiet());
    WallLevel(w);
    NavMeshWorld& nav = NavMeshWorld::Of(w);
    ASSERT_TRUE(nav.BakeLoadedScenes());
    NavMeshHit hit;
    ASSERT_TRUE(nav.SamplePosition({-5, 1.5f, 3}, &hit, 2));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.x, -5, 0.05f);
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
    EXPECT_NEAR(hit.position.z, 3, 0.05f);
    EXPECT_NEAR(hit.distance, 1.5f, 0.15f);
    EXPECT_TRUE(NavMesh::SamplePosition({-5, 1.5f, 3}, &hit, 2, 1));  // the walkable area's bit
    EXPECT_FALSE(nav.SamplePosition({-5, 1.5f, 3}, &hit, 2, 2));      // no such area
    EXPECT_FALSE(nav.SamplePosition({-5, 5, 3}, &hit, 2));            // too far above
    EXPECT_FALSE(hit.hit);
    // Inside the wall and on its top (too narrow to stand on) the nearest point is beside it.
    ASSERT_TRUE(nav.SamplePosition({0, 3, -2}, &hit, 4));
    EXPECT_GT(std::fabs(hit.position.x), 0.9f);
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
}

TEST(NavMeshTest, PathGoesAroundTheWallAndIsPartialToAnIsland) {
    World w(Quiet());
    WallLevel(w);
    Box(w, {30, 4.5f, 0}, {6, 1, 6}, "Island");  // floating, unreachable
    NavMeshWorld& nav = NavMeshWorld::Of(w);
    NavMeshPath path;
    Vector3 from{-5, 0, -4}, to{5, 0, -4};
    ASSERT_TRUE(nav.CalculatePath(from, to, path));  // bakes the loaded scene on first use
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_GT(path.corners.size(), 2u);
    EXPECT_NEAR(path.corners.back().x, 5, 0.05f);
    EXPECT_GT(PathLength(from, path.corners), 20);  // round the end of the wall at z = 6
    for (Vector3 c : path.corners) EXPECT_FALSE(std::fabs(c.x) < 0.5f && c.z < 6) << c.x << "," << c.z;

    ASSERT_TRUE(nav.CalculatePath(from, {30, 5, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_FALSE(nav.CalculatePath({100, 0, 100}, to, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
}

TEST(NavMeshTest, BakesAreCachedByGeometry) {
    NavMeshWorld::ClearCache();
    uint64_t before = NavMeshWorld::bakeCount();
    {
        World a(Quiet());
        WallLevel(a);
        ASSERT_TRUE(NavMeshWorld::Of(a).BakeLoadedScenes());
    }
    EXPECT_EQ(NavMeshWorld::bakeCount(), before + 1);
    World b(Quiet());
    WallLevel(b);
    ASSERT_TRUE(NavMeshWorld::Of(b).BakeLoadedScenes());
    EXPECT_EQ(NavMeshWorld::bakeCount(), before + 1);  // same geometry: from the cache
    NavMeshHit hit;
    EXPECT_TRUE(NavMeshWorld::Of(b).SamplePosition({-5, 0, 0}, &hit, 1));
    // Moving the wall is new geometry; dynamic bodies and triggers are not level geometry.
    World c(Quiet());
    WallLevel(c);
    c.Find("Wall")->transform()->setPosition({1, 1.5f, -2});
    Box(c, {5, 1, 5}, {1, 1, 1}, "Crate")->gameObject()->AddComponent<Rigidbody>();
    Box(c, {-5, 1, 5}, {2, 2, 2}, "Zone")->isTrigger = true;
    NavMeshGeometry g = NavMeshWorld::Of(c).CollectGeometry();
    EXPECT_EQ(g.triangles.size(), 2u * 12 * 3);
    ASSERT_TRUE(NavMeshWorld::Of(c).Bake(g));
    EXPECT_EQ(NavMeshWorld::bakeCount(), before + 2);
}

TEST(NavMeshTest, NothingWalkableLeavesNoMesh) {
    World w(Quiet());
    NavMeshWorld& nav = NavMeshWorld::Of(w);
    EXPECT_FALSE(nav.BakeLoadedScenes());
    EXPECT_FALSE(nav.hasMesh());
    NavMeshHit hit;
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, &hit, 10));
    Box(w, {0, 0, 0}, {0.3f, 4, 0.3f}, "Pole");  // too thin to stand on
    EXPECT_FALSE(nav.BakeLoadedScenes());
}

class AgentTest : public ::testing::Test {
  protected:
    AgentTest() : world_(Quiet()) { WallLevel(world_); }

    NavMeshAgent* Agent(Vector3 at) {
        GameObject* go = world_.CreateGameObject("Agent");
        go->transform()->setPosition(at);
        return go->AddComponent<NavMeshAgent>();
    }

    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 50); ++i) world_.Frame(0.02f);
    }

    World world_;
};

TEST_F(AgentTest, ReachesADestinationBehindTheWallAndStopsWithinStoppingDistance) {
    NavMeshAgent* agent = Agent({-5, 0, -4});
    agent->stoppingDistance = 1;
    agent->speed = 6;
    world_.Frame(0.02f);
    ASSERT_TRUE(agent->isOnNavMesh());
    Vector3 goal{5, 0, -4};
    ASSERT_TRUE(agent->SetDestination(goal));
    EXPECT_FALSE(agent->pathPending());
    EXPECT_GT(agent->remainingDistance(), 20);
    Run(1);
    EXPECT_GT(agent->velocity().magnitude(), 3);
    EXPECT_GT(agent->transform()->position().z, -4);  // heading for the end of the wall
    Run(10);
    Vector3 p = agent->transform()->position();
    float left = Vector3::Distance({p.x, 0, p.z}, goal);
    EXPECT_LE(left, 1.05f);
    EXPECT_GT(left, 0.5f);  // stopped at the stopping distance, not on the goal
    EXPECT_LE(agent->remainingDistance(), agent->stoppingDistance + 0.05f);
    EXPECT_LT(agent->velocity().magnitude(), 0.05f);
    // Facing the way it last walked (towards the goal, roughly -z on the final leg).
    EXPECT_LT(agent->transform()->forward().z, 0);
}

TEST_F(AgentTest, StopsWarpsAndRefusesOffTheMesh) {
    NavMeshAgent* agent = Agent({-5, 0, -4});
    world_.Frame(0.02f);
    ASSERT_TRUE(agent->SetDestination({-5, 0, 4}));
    agent->isStopped = true;
    Run(1);
    EXPECT_NEAR(agent->transform()->position().z, -4, 0.01f);
    agent->isStopped = false;
    Run(4);
    EXPECT_NEAR(agent->transform()->position().z, 4, 0.05f);

    EXPECT_TRUE(agent->Warp({7, 1, 7}));
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(agent->transform()->position().x, 7, 0.05f);
    EXPECT_NEAR(agent->transform()->position().y, 0, 0.15f);
    EXPECT_FALSE(agent->Warp({100, 0, 100}));
    EXPECT_NEAR(agent->transform()->position().x, 7, 0.05f);

    const float nan = std::nanf("");
    EXPECT_FALSE(agent->Warp({nan, 0, 0}));
    EXPECT_FALSE(agent->SetDestination({0, nan, 0}));
    EXPECT_FALSE(NavMeshWorld::Of(world_).SamplePosition({nan, 0, 0}, nullptr, 5));

    NavMeshAgent* lost = Agent({100, 0, 100});
    world_.Frame(0.02f);
    EXPECT_FALSE(lost->isOnNavMesh());
    EXPECT_FALSE(lost->SetDestination({0, 0, 0}));
}

}  // namespace
}  // namespace orva::engine

namespace orva::engine {
namespace {

// A platform 3 m up that no slope reaches: only a link (a ladder) joins it to the floor, and the application
// passes that link in at bake time.
void PlatformLinks(World&, std::vector<NavMeshLink>& out) {
    out.push_back({{-3, 0, 0}, {-3, 3, 4.5f}, 0.6f, true});
}

TEST(NavMeshLinkTest, AnAgentClimbsALinkToAPlatformAndComesBackDown) {
    World w(Quiet());
    Box(w, {0, -0.5f, 0}, {20, 1, 20}, "Floor");
    Box(w, {0, 2.5f, 6}, {10, 1, 6}, "Platform");  // top at y = 3, from z = 3 to 9
    NavMeshWorld& nav = NavMeshWorld::Of(w);
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath({0, 0, -5}, {0, 3, 6}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial) << "without the link the platform is out of reach";

    NavMeshWorld::SetLinkProvider(&PlatformLinks);
    ASSERT_TRUE(nav.BakeLoadedScenes());
    ASSERT_TRUE(nav.CalculatePath({0, 0, -5}, {0, 3, 6}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);

    GameObject* go = w.CreateGameObject("Agent");
    go->transform()->setPosition({0, 0, -5});
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->speed = 4;
    w.Frame(0.02f);
    ASSERT_TRUE(agent->SetDestination({0, 3, 6}));
    bool sawCrossing = false;
    for (int i = 0; i < 500 && agent->transform()->position().y < 2.9f; ++i) {
        w.Frame(0.02f);
        sawCrossing |= agent->isOnOffMeshLink();
    }
    EXPECT_TRUE(sawCrossing);
    EXPECT_GT(agent->transform()->position().y, 2.9f);
    for (int i = 0; i < 250; ++i) w.Frame(0.02f);
    EXPECT_LT(Vector3::Distance(agent->transform()->position(), {0, 3, 6}), 0.6f);
    EXPECT_EQ(agent->offMeshLinksCrossed(), 1);

    // The link works both ways.
    ASSERT_TRUE(agent->SetDestination({0, 0, -5}));
    for (int i = 0; i < 500; ++i) w.Frame(0.02f);
    EXPECT_LT(agent->transform()->position().y, 0.3f);
    EXPECT_EQ(agent->offMeshLinksCrossed(), 2);
    NavMeshWorld::SetLinkProvider(nullptr);
}

// Asked to stop or go elsewhere while climbing, the agent finishes the climb, then does what it was asked.
TEST(NavMeshLinkTest, ANewDestinationOrAResetWhileCrossingTakesEffectOnLanding) {
    World w(Quiet());
    Box(w, {0, -0.5f, 0}, {20, 1, 20}, "Floor");
    Box(w, {0, 2.5f, 6}, {10, 1, 6}, "Platform");
    NavMeshWorld::SetLinkProvider(&PlatformLinks);
    ASSERT_TRUE(NavMeshWorld::Of(w).BakeLoadedScenes());
    for (bool reset : {true, false}) {
        GameObject* go = w.CreateGameObject("Agent");
        go->transform()->setPosition({0, 0, -5});
        auto* agent = go->AddComponent<NavMeshAgent>();
        agent->speed = 4;
        w.Frame(0.02f);
        ASSERT_TRUE(agent->SetDestination({0, 3, 6}));
        for (int i = 0; i < 500 && !agent->isOnOffMeshLink(); ++i) w.Frame(0.02f);
        ASSERT_TRUE(agent->isOnOffMeshLink()) << reset;
        if (reset)
            agent->ResetPath();
        else
            EXPECT_TRUE(agent->SetDestination({4, 3, 8}));
        for (int i = 0; i < 400; ++i) w.Frame(0.02f);
        EXPECT_EQ(agent->offMeshLinksCrossed(), 1) << reset;
        EXPECT_GT(agent->transform()->position().y, 2.9f) << reset;
        if (reset) {
            EXPECT_FALSE(agent->hasPath());
            EXPECT_LT(Vector3::Distance(agent->transform()->position(), {-3, 3, 4.5f}), 0.6f) << "stays where it landed";
        } else {
            EXPECT_LT(Vector3::Distance(agent->transform()->position(), {4, 3, 8}), 0.6f);
        }
        w.Destroy(go);
    }
    NavMeshWorld::SetLinkProvider(nullptr);
}

}  // namespace
}  // namespace orva::engine
