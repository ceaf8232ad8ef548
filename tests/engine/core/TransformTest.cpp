/*
 * Checks pose arithmetic on small hand-built hierarchies, comparing floating-point results within
 * a tolerance. The tests set a pose on one transform and read it back through another space, such
 * as child against parent or local against world, so the expected values can be worked out by
 * hand. The fixture gives each test its own World, so no transform carries over between tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/World.h"

namespace orva::engine {
namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct TransformTest : ::testing::Test {
    WorldOptions Opts() {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }
    World w{Opts()};
};

TEST_F(TransformTest, ChildPoseComposesParentTranslationRotationAndScale) {
    Transform* parent = w.CreateGameObject("p")->transform();
    parent->setPosition({10, 0, 0});
    // A yaw of 90 turns forward (0, 0, 1) into (1, 0, 0), so the child's scaled offset of 2 lands
    // on x: 10 + 2 = 12.
    parent->setRotation(Quaternion::Euler(0, 90, 0));
    parent->setLocalScale({2, 2, 2});
    Transform* child = w.CreateGameObject("c", parent)->transform();
    child->setLocalPosition({0, 0, 1});  // one unit forward of the parent, scaled by 2
    ExpectNear(child->position(), {12, 0, 0});
    ExpectNear(child->forward(), {1, 0, 0});
    ExpectNear(parent->InverseTransformPoint(parent->TransformPoint({1, 2, 3})), {1, 2, 3});
    // TransformVector applies the scale as well as the rotation, giving length 2;
    // TransformDirection only rotates and keeps length 1.
    ExpectNear(parent->TransformVector({0, 0, 1}), {2, 0, 0});
    ExpectNear(parent->TransformDirection({0, 0, 1}), {1, 0, 0});
    // The child is now (0, 4, 0) from the parent; the yaw leaves y alone and dividing by the scale
    // of 2 gives local y 2.
    child->setPosition({10, 4, 0});
    ExpectNear(child->localPosition(), {0, 2, 0});
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseUnlessAskedAndRefusesCycles) {
    Transform* a = w.CreateGameObject("a")->transform();
    Transform* b = w.CreateGameObject("b")->transform();
    a->setPosition({1, 2, 3});
    b->setPosition({5, 0, 0});
    b->setRotation(Quaternion::Euler(0, 45, 0));
    a->SetParent(b);
    ExpectNear(a->position(), {1, 2, 3});
    a->SetParent(nullptr, false);
    a->SetParent(b, false);
    EXPECT_NE(a->position(), (Vector3{1, 2, 3}));
    b->SetParent(a);  // would make a cycle
    // The refused call leaves the existing link intact: b is still a root, with a beneath it.
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(a->root(), b);
}

TEST_F(TransformTest, MovingAParentMarksChildrenChanged) {
    Transform* p = w.CreateGameObject("p")->transform();
    Transform* c = w.CreateGameObject("c", p)->transform();
    // Clearing the flag and noting the version first ties both checks below to the parent's move,
    // not to the creation of the child.
    c->setHasChanged(false);
    uint64_t v = c->changeVersion();
    p->Translate({0, 1, 0});
    EXPECT_TRUE(c->hasChanged());
    EXPECT_GT(c->changeVersion(), v);
}

TEST_F(TransformTest, LookAtAndRotateAround) {
    Transform* t = w.CreateGameObject("t")->transform();
    t->LookAt(Vector3{0, 0, -5});
    ExpectNear(t->forward(), {0, 0, -1});
    t->setPosition({1, 0, 0});
    t->RotateAround(Vector3::zero(), Vector3::up(), 90);
    ExpectNear(t->position(), {0, 0, -1});  // left-handed: +90 about up turns +x towards -z
}

}  // namespace
}  // namespace orva::engine
