// Which camera draws, and where its matrices put points.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Matrix4.h"

namespace orva::engine {
namespace {

TEST(Camera, TheEnabledCameraOnAnActiveObjectWithTheHighestDepthDraws) {
    World world(WorldOptions{"cam", 1, 0.02f, false});
    World::Scope scope(world);
    EXPECT_EQ(SelectCamera(world), nullptr);
    auto* low = world.CreateGameObject("Low")->AddComponent<Camera>();
    auto* high = world.CreateGameObject("High")->AddComponent<Camera>();
    auto* hidden = world.CreateGameObject("Hidden")->AddComponent<Camera>();
    low->depth = -1;
    high->depth = 2;
    hidden->depth = 9;
    hidden->gameObject()->SetActive(false);
    EXPECT_EQ(SelectCamera(world), high);
    high->setEnabled(false);
    EXPECT_EQ(SelectCamera(world), low);
    hidden->gameObject()->SetActive(true);
    EXPECT_EQ(SelectCamera(world), hidden);
}

TEST(Matrix4, PerspectiveMapsTheClipPlanesToTheDepthRange) {
    const Matrix4 p = Matrix4::Perspective(60, 2, 0.5f, 100);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 0.5f}).z, -1, 1e-5);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 100}).z, 1, 1e-4);
    float w = 0;
    const Vector3 ahead = p.MultiplyPoint({0, 0, 10}, &w);
    EXPECT_GT(w, 0);  // in front of the eye
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    // A point on the top edge of the 60-degree view lands on the top of the screen.
    EXPECT_NEAR(p.MultiplyPoint({0, std::tan(30 * Mathf::Deg2Rad) * 10, 10}).y, 1, 1e-5);
    // The wide aspect squeezes x.
    EXPECT_NEAR(p.MultiplyPoint({std::tan(30 * Mathf::Deg2Rad) * 10, 0, 10}).x, 0.5f, 1e-5);
}

TEST(Matrix4, ViewFollowsTheEyesPositionAndTurn) {
    // An eye at -10 on z looking along +z sees the origin 10 ahead.
    const Vector3 a = Matrix4::View({0, 0, -10}, Quaternion::identity()).MultiplyPoint({0, 0, 0});
    EXPECT_NEAR(a.z, 10, 1e-5);
    EXPECT_NEAR(a.x, 0, 1e-5);
    // Turned 90 degrees about y the eye faces +x; a point on +z is then to its left.
    const Matrix4 turned = Matrix4::View({0, 0, 0}, Quaternion::Euler(0, 90, 0));
    EXPECT_NEAR(turned.MultiplyPoint({5, 0, 0}).z, 5, 1e-4);
    EXPECT_NEAR(turned.MultiplyPoint({0, 0, 5}).x, -5, 1e-4);
    EXPECT_NEAR(turned.MultiplyPoint({0, 3, 0}).y, 3, 1e-4);
}

TEST(Matrix4, Ortho2DMapsScreenPixelsToClipSpace) {
    const Matrix4 o = Matrix4::Ortho2D(800, 600);
    const Vector3 ll = o.MultiplyPoint({0, 0, 0}), ur = o.MultiplyPoint({800, 600, 0});
    EXPECT_NEAR(ll.x, -1, 1e-6);
    EXPECT_NEAR(ll.y, -1, 1e-6);
    EXPECT_NEAR(ur.x, 1, 1e-6);
    EXPECT_NEAR(ur.y, 1, 1e-6);
}

}  // namespace
}  // namespace orva::engine
