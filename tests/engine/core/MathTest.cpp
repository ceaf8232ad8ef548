/*
 * Pins down the conventions and edge cases of the vector, rotation, colour and scalar helpers.
 * Expected values are written out by hand, so a changed axis, sign or rotation order fails here
 * before it shows up in gameplay. Rotations are mostly checked by what they do to a vector or by
 * the angle between them, because different numbers can describe the same rotation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Color.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"

namespace orva::engine {
namespace {

// Compares each axis on its own and names it, so a failure tells which component is off.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << "x";
    EXPECT_NEAR(a.y, b.y, eps) << "y";
    EXPECT_NEAR(a.z, b.z, eps) << "z";
}

TEST(Quaternion, EulerRotatesInEngineConventions) {
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // yaw right
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},   // pitch down
        {{0, 0, 90}, Vector3::right(), Vector3::up()},       // roll
        {{0, 180, 0}, Vector3::forward(), Vector3::back()},
        {{30, 90, 0}, Vector3::forward(), Vector3{0.8660254f, -0.5f, 0}},  // pitch then yaw
    };
    // The last case fixes the order. Pitch 30 takes forward to (0, -0.5, 0.866) and yaw 90 then
    // turns z into x, giving (0.866, -0.5, 0). Yaw first would give right, which pitch leaves
    // unchanged.
    for (auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
}

TEST(Quaternion, EulerAnglesRoundTripAndLookRotationFacesTheTarget) {
    const Vector3 angles[] = {{10, 20, 30}, {350, 5, 0}, {45, 270, 180}, {89, 10, 0}};
    for (auto e : angles) {
        Quaternion q = Quaternion::Euler(e);
        // The rotations are compared, not the angles, because several Euler triples give the same
        // rotation.
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    }
    Vector3 dir = Vector3{1, 2, 3}.normalized();
    Quaternion look = Quaternion::LookRotation(dir);
    ExpectNear(look * Vector3::forward(), dir);
    EXPECT_GT((look * Vector3::up()).y, 0);
    ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());  // degenerate up
    // Opposite vectors have a zero cross product, so the axis of the half turn cannot come from
    // it.
    ExpectNear(Quaternion::FromToRotation(Vector3::right(), Vector3::left()) * Vector3::right(),
               Vector3::left());
}

TEST(Quaternion, SlerpAngleAxisAndNetworkValues) {
    Quaternion a = Quaternion::identity(), b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45, 1e-3);
    EXPECT_NEAR(Quaternion::Angle(b, Quaternion::Slerp(a, b, 2.0f)), 0, 1e-3);  // clamped
    float angle;
    Vector3 axis;
    b.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 90, 1e-3);
    ExpectNear(axis, Vector3::up());
    net::QuatValue wire = b;
    EXPECT_EQ(Quaternion(wire), b);
    net::Vec3Value v = Vector3{1, 2, 3};
    EXPECT_EQ(Vector3(v), (Vector3{1, 2, 3}));
}

TEST(Color, HexRoundTripAndMalformedText) {
    Color c{1, 0.5f, 0, 0.25f};
    // Channels are rounded, not truncated: 0.5 * 255 = 127.5 becomes 128, hex 80, and 0.25 * 255 =
    // 63.75 becomes 64, hex 40.
    EXPECT_EQ(c.ToHexRGBA(), "FF800040");
    auto parsed = Color::FromHex("#FF800040");
    ASSERT_TRUE(parsed);
    // Text is compared because 80 reads back as 128/255, which is not exactly 0.5.
    EXPECT_EQ(parsed->ToHexRGBA(), "FF800040");
    // The hash is optional, and six digits without alpha mean opaque.
    EXPECT_EQ(Color::FromHex("00ff00")->a, 1.0f);
    for (const char* bad : {"", "#12345", "GG0000", "123456789"}) EXPECT_FALSE(Color::FromHex(bad)) << bad;
    EXPECT_EQ(Color(net::ColorValue{0, 1, 0, 1}), Color::green());
}

TEST(Mathf, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // A half turn could carry either sign, and the positive one is chosen.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 180), 180);
    // Negative input wraps up into the range, where fmod would return -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::Repeat(7, 3), 1);
    // The value climbs to 2 and comes back, so 3.5 lies at 4 - 3.5 = 0.5.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3.5f, 2), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(1.5f, 2), 1.5f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    EXPECT_FLOAT_EQ(Mathf::Clamp(5, 0, 3), 3);
    // A range of zero width gives 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 5), 0);
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
    float x = 0, v = 0;
    float previous = 0;
    // 300 steps of 1/60 s make 5 s, many times the 0.3 s smoothing time, so x has to have settled
    // by the end.
    for (int i = 0; i < 300; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60);
        EXPECT_LE(x, 10.0f);
        EXPECT_GE(x, previous);
        previous = x;
    }
    EXPECT_NEAR(x, 10, 0.01f);
    float y = 0, vy = 0;
    // At most 5 units per second for 0.1 s allows a move of 0.5, however far away the target is.
    y = Mathf::SmoothDamp(y, 100, vy, 0.1f, 0.1f, 5.0f);  // speed-limited
    EXPECT_LE(y, 0.5f + 1e-4f);
}

}  // namespace
}  // namespace orva::engine
