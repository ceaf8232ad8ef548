// How a copy moves toward the owner's streamed transform under each smoothing option.
#include <gtest/gtest.h>

#include "net/client/PositionSmoother.h"
#include "net/client/RotationSmoother.h"

using namespace orva::net;
using orva::engine::Quaternion;
using orva::engine::Vector3;

namespace {

// One packet from an owner at `at`, read by a fresh smoother with `options`.
PositionSmoother Received(PositionSmoothing options, Vector3 at, double timeSeconds = 0) {
    PositionSmoother owner, copy;
    owner.options = copy.options = options;
    StateStreamWriter w;
    owner.Write(w, at, 0.1f);
    StateStreamReader r(w.bytes());
    EXPECT_TRUE(copy.Read(r, timeSeconds));
    return copy;
}

TEST(TransformSmoother, PositionModesStepTowardTheTarget) {
    using I = PositionSmoothing::Interpolate;
    struct Case {
        const char* name;
        I mode;
        float teleport;
        Vector3 target;
        float expectedX;  // after one 0.1 s step from the origin
    } cases[] = {
        {"disabled jumps", I::Disabled, 0, {2, 0, 0}, 2},
        {"fixed speed", I::FixedSpeed, 0, {2, 0, 0}, 0.1f},  // 1 unit/s
        {"lerp", I::Lerp, 0, {2, 0, 0}, 2},                  // 10/s x 0.1 s = all the way
        {"teleport beyond the distance", I::FixedSpeed, 5, {8, 0, 0}, 8},
        {"no teleport inside the distance", I::FixedSpeed, 5, {4, 0, 0}, 0.1f},
    };
    for (auto& c : cases) {
        PositionSmoothing o;
        o.interpolate = c.mode;
        o.teleportDistance = c.teleport;
        PositionSmoother s = Received(o, c.target);
        EXPECT_NEAR(s.Next({}, 0.1f, 0).x, c.expectedX, 1e-4) << c.name;
    }
}

TEST(TransformSmoother, EstimatedSpeedReachesTheTargetWithinAPacketInterval) {
    PositionSmoothing o;
    PositionSmoother s = Received(o, {1, 0, 0});
    Vector3 p;
    for (int f = 0; f < 6; ++f) p = s.Next(p, 1.0f / 60, 0);  // 0.1 s of frames
    EXPECT_NEAR(p.x, 1, 0.01f);
}

TEST(TransformSmoother, SynchronisedSpeedExtrapolatesAndShapesTheStream) {
    PositionSmoothing o;
    o.extrapolate = PositionSmoothing::Extrapolate::SynchronizeValues;
    o.interpolate = PositionSmoothing::Interpolate::Disabled;
    PositionSmoother owner;
    owner.options = o;
    StateStreamWriter w;
    owner.Write(w, {0, 0, 0}, 0.1f);
    w.clear();
    owner.Write(w, {1, 0, 0}, 0.1f);  // 10 units/s
    PositionSmoother copy;
    copy.options = o;
    StateStreamReader r(w.bytes());
    ASSERT_TRUE(copy.Read(r, 5.0));
    EXPECT_TRUE(r.atEnd());  // position, speed, turn speed
    EXPECT_NEAR(copy.Next({}, 0, 5.05).x, 1.5f, 1e-3);
    PositionSmoothing plain;  // a reader without speed values stops at the unexpected speed block
    PositionSmoother wrong;
    wrong.options = plain;
    StateStreamReader again(w.bytes());
    EXPECT_TRUE(wrong.Read(again, 0));
    RotationSmoother rot;
    EXPECT_FALSE(rot.Read(again));  // a 3-vector where a rotation was expected
}

TEST(TransformSmoother, RotationTurnsAtItsRate) {
    RotationSmoother owner, copy;
    StateStreamWriter w;
    owner.Write(w, Quaternion::Euler(0, 90, 0));
    StateStreamReader r(w.bytes());
    ASSERT_TRUE(copy.Read(r));
    Quaternion half = copy.Next(Quaternion::identity(), 0.25f);  // 180 deg/s
    EXPECT_NEAR(Quaternion::Angle(half, Quaternion::identity()), 45, 0.5f);
    copy.options.interpolate = RotationSmoothing::Interpolate::Disabled;
    EXPECT_LT(Quaternion::Angle(copy.Next(Quaternion::identity(), 0.01f), Quaternion::Euler(0, 90, 0)),
              0.01f);
}

}  // namespace
