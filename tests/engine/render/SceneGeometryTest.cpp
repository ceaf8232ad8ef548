// Collider shapes as the renderer receives them: where they land, what is left out, their colours.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderColor.h"
#include "engine/render/SceneGeometry.h"

namespace orva::engine {
namespace {

// Holds one empty world for a test to fill. Each test adds objects, calls Build for a flat list of
// vertices, three to a triangle, and then checks count, bounds or colours. No frame is run in
// between, so the geometry comes from the objects as they stand at the call.
class SceneGeometryTest : public ::testing::Test {
  protected:
    SceneGeometryTest() : world(WorldOptions{"geo", 1, 0.02f, false}), scope(world) {}
    // Starts from a fresh vector each time, so a test can change the world and build again without
    // seeing vertices of the earlier call.
    std::vector<ShapeVertex> Build() {
        std::vector<ShapeVertex> v;
        BuildSceneGeometry(world, v);
        return v;
    }
    // Compares only the box around all vertices, so whatever else is active in the world counts
    // too. The default tolerance suits flat-sided shapes; round ones pass 0.05, as their facets
    // need not touch the true extreme points.
    static void ExpectBounds(const std::vector<ShapeVertex>& v, Vector3 min, Vector3 max, float tol = 1e-4f) {
        const Bounds b = BoundsOf(v);
        EXPECT_NEAR(b.min.x, min.x, tol);
        EXPECT_NEAR(b.min.y, min.y, tol);
        EXPECT_NEAR(b.min.z, min.z, tol);
        EXPECT_NEAR(b.max.x, max.x, tol);
        EXPECT_NEAR(b.max.y, max.y, tol);
        EXPECT_NEAR(b.max.z, max.z, tol);
    }
    // Must stay declared before scope. Members are built in this order and destroyed in reverse,
    // so scope is made from a finished world and is gone before the world is.
    World world;
    World::Scope scope;
};

TEST_F(SceneGeometryTest, BoxIsTwelveTrianglesPlacedByItsTransformWithUnitNormals) {
    GameObject* go = world.CreateGameObject("Crate");
    go->transform()->setPosition({10, 0, 0});
    go->transform()->setLocalScale({2, 1, 1});
    auto* box = go->AddComponent<BoxCollider>();
    box->size = {1, 2, 3};
    box->center = {0, 1, 0};
    const auto v = Build();
    // Six faces of two triangles, three vertices each, with none shared: 6 x 2 x 3 = 36.
    ASSERT_EQ(v.size(), 36u);
    // Along x the size 1 is scaled to 2 around position 10, giving 9 to 11. Along y the centre
    // offset 1 with size 2 gives 0 to 2, and along z size 3 gives -1.5 to 1.5.
    ExpectBounds(v, {9, 0, -1.5f}, {11, 2, 1.5f});
    // The scale is uneven (2, 1, 1), so normals carried through it must still come out with length
    // one.
    for (const auto& p : v) EXPECT_NEAR(p.normal.magnitude(), 1, 1e-5);
}

TEST_F(SceneGeometryTest, TriggersDisabledCollidersAndInactiveObjectsAreNotDrawn) {
    world.CreateGameObject("Zone")->AddComponent<BoxCollider>()->isTrigger = true;
    world.CreateGameObject("Off")->AddComponent<SphereCollider>()->setEnabled(false);
    GameObject* hidden = world.CreateGameObject("Hidden");
    hidden->AddComponent<BoxCollider>();
    hidden->SetActive(false);
    // One build covers all three objects, so a single one drawn by mistake fails the test.
    EXPECT_TRUE(Build().empty());
}

TEST_F(SceneGeometryTest, ATintedTriggerIsDrawnInItsTint) {
    GameObject* pickup = world.CreateGameObject("Pickup");
    pickup->AddComponent<SphereCollider>()->isTrigger = true;
    pickup->AddComponent<RenderColor>()->color = Color::yellow();
    const auto v = Build();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.front().color, Color::yellow());
    // A disabled tint counts as no tint, so the trigger is left out again although the component
    // is still attached.
    pickup->GetComponent<RenderColor>()->setEnabled(false);
    EXPECT_TRUE(Build().empty());
}

TEST_F(SceneGeometryTest, RoundShapesKeepTheirExtentsAndAxis) {
    GameObject* ball = world.CreateGameObject("Ball");
    ball->transform()->setLocalScale({1, 3, 1});  // the largest axis scales the radius
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    ExpectBounds(Build(), {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}, 0.05f);
    // Each shape is switched off before the next is made, because the bounds take in everything
    // drawn.
    ball->SetActive(false);

    GameObject* pipe = world.CreateGameObject("Pipe");
    auto* capsule = pipe->AddComponent<CapsuleCollider>();
    capsule->direction = 0;
    capsule->radius = 0.5f;
    capsule->height = 4;
    // Direction 0 lays the capsule along x. Its height of 4 includes the round ends, hence -2 to 2
    // and not -2.5 to 2.5.
    ExpectBounds(Build(), {-2, -0.5f, -0.5f}, {2, 0.5f, 0.5f}, 0.05f);
    pipe->SetActive(false);

    GameObject* player = world.CreateGameObject("Player");
    player->transform()->setPosition({0, 5, 0});
    player->transform()->setLocalScale({4, 4, 4});  // controllers ignore scale
    player->AddComponent<CharacterController>();
    // The default controller is 2 high with radius 0.5 around y = 5. Had the scale of 4 applied,
    // it would reach from 1 to 9.
    ExpectBounds(Build(), {-0.5f, 4, -0.5f}, {0.5f, 6, 0.5f}, 0.05f);
}

TEST_F(SceneGeometryTest, MeshTrianglesWithIndicesOutOfRangeAreSkipped) {
    auto* mesh = world.CreateGameObject("Ramp")->AddComponent<MeshCollider>();
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Four vertices make 0 to 3 the valid indices. Read in threes, {0,2,7} and {-1,0,1} leave that
    // range, {0,0,1} repeats a corner, and the final 2 has no partners.
    mesh->triangles = {0, 1, 2, 0, 2, 7, -1, 0, 1, 0, 1, 3, 0, 0, 1, 2};  // last two: degenerate, partial
    const auto v = Build();
    ASSERT_EQ(v.size(), 6u);  // {0,1,2} and {0,1,3}
    // Entries 3 to 5 are the second surviving triangle. A bad triple is dropped whole and leaves
    // no gap, so {0,1,3} follows {0,1,2} directly.
    EXPECT_EQ(v[3].position, (Vector3{0, 0, 0}));
    EXPECT_EQ(v[5].position, (Vector3{0, 0, 1}));
}

TEST_F(SceneGeometryTest, ColourComesFromRenderColorThenTagThenLayer) {
    GameObject* plain = world.CreateGameObject("Plain");
    GameObject* tinted = world.CreateGameObject("Tinted");
    tinted->AddComponent<RenderColor>()->color = Color::red();
    GameObject* a = world.CreateGameObject("A");
    GameObject* b = world.CreateGameObject("B");
    a->setTag("Player");
    b->setTag("Player");
    GameObject* layered = world.CreateGameObject("Layered");
    layered->setLayer(8);

    EXPECT_EQ(ShapeColorOf(*tinted), Color::red());
    // The two objects differ in name and share only the tag, so equal colours must come from the
    // tag.
    EXPECT_EQ(ShapeColorOf(*a), ShapeColorOf(*b));
    EXPECT_NE(ShapeColorOf(*a), ShapeColorOf(*plain));
    EXPECT_NE(ShapeColorOf(*layered), ShapeColorOf(*plain));
    tinted->GetComponent<RenderColor>()->setEnabled(false);
    EXPECT_EQ(ShapeColorOf(*tinted), ShapeColorOf(*plain));
}

TEST_F(SceneGeometryTest, OverviewLooksAtTheGeometryFromAbove) {
    const Bounds b{{-10, 0, -5}, {10, 2, 5}};
    const Eye eye = OverviewOf(b, 60);
    EXPECT_GT(eye.position.y, b.max.y);
    const Vector3 toCentre = (b.center() - eye.position).normalized();
    // The dot product of two unit vectors is the cosine of the angle between them; within 1e-4 of
    // one means the view is less than about 0.82 degrees off the centre.
    EXPECT_NEAR(Vector3::Dot(eye.rotation * Vector3::forward(), toCentre), 1, 1e-4);
    // The corners of the box are inside the 60-degree cone.
    for (Vector3 corner : {b.min, b.max})
        EXPECT_GT(Vector3::Dot(eye.rotation * Vector3::forward(), (corner - eye.position).normalized()),
                  std::cos(30 * 3.14159265f / 180));
}

}  // namespace
}  // namespace orva::engine
