// The quantised player state record: what survives the trip, what is clamped, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/player/PlayerStateCodec.h"

using orva::engine::Vector3;
using orva::game::PlayerStateCodec;
using orva::game::PlayerStateSample;

namespace {

// The shorter way round between two angles in degrees, so equal directions written differently
// count as equal. For 350 and 10 the difference is 340, which becomes 20; for -90 and 270 it is
// 360, which fmod turns into 0.
float AngleGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

// The tolerance holds for each axis on its own, not for the distance between the points.
void ExpectNear(Vector3 got, Vector3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

PlayerStateSample Standing(Vector3 at, float yaw, float pitch) {
    PlayerStateSample s;
    s.position = at;
    s.yaw = yaw;
    // The head target sits 10 m ahead of the eye, as the templates place it.
    const float p = pitch * 3.14159265f / 180, y = yaw * 3.14159265f / 180;
    // Positive pitch looks down, hence the minus on the sine. At pitch -89 the target is 1.7 + 10
    // * sin(89), about 11.7, above the position, which still fits the 12.7 limit that the clamping
    // test expects for the head offset.
    s.headPosition = at + Vector3{0, 1.7f, 0} +
                     Vector3{std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)} * 10;
    // A pitch of -89 is stored as 271, while yaw goes in as given, so the -90 case also feeds the
    // codec a negative angle.
    s.headEuler = {pitch < 0 ? pitch + 360 : pitch, yaw, 0};  // as eulerAngles reports them: 0 to 360
    s.state = 2;
    s.grounded = true;
    s.gunID = 7;
    s.fpState = 9;
    s.velocity = {3.4f, -1.2f, 0.05f};
    return s;
}

}  // namespace

TEST(PlayerStateCodec, RoundTripKeepsEveryFieldWithinItsStep) {
    struct Case {
        Vector3 at;
        float yaw, pitch;
    };
    // The cases cover a yaw just below a full turn, a negative yaw, pitch close to straight up and
    // straight down, and positions on both sides of zero.
    for (const Case& c : {Case{{12.5f, 1.1f, -40.2f}, 45, 5}, Case{{-300, 20, 610}, 359, -89},
                          Case{{0, 0, 0}, 181, 89}, Case{{0.01f, -3, 7}, -90, -30}}) {
        SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        const PlayerStateSample s = Standing(c.at, c.yaw, c.pitch);
        const auto bytes = PlayerStateCodec::Encode(s);
        ASSERT_EQ(bytes.size(), PlayerStateCodec::kSizeBytes);
        const auto d = PlayerStateCodec::Decode(bytes);
        ASSERT_TRUE(d);
        // A whole step is allowed, so the check holds whether the codec rounds or truncates.
        ExpectNear(d->position, s.position, PlayerStateCodec::kPositionStep, "position");
        EXPECT_LE(AngleGap(d->yaw, s.yaw), 0.01f);
        ExpectNear(d->headPosition, s.headPosition, PlayerStateCodec::kHeadStep, "head target");
        EXPECT_LE(AngleGap(d->headEuler.x, s.headEuler.x), PlayerStateCodec::kPitchStep);
        EXPECT_LE(AngleGap(d->headEuler.y, s.headEuler.y), PlayerStateCodec::kHeadYawStep);
        EXPECT_EQ(d->state, 2);
        EXPECT_TRUE(d->grounded);
        EXPECT_EQ(d->gunID, 7);
        EXPECT_EQ(d->fpState, 9);
        ExpectNear(d->velocity, s.velocity, PlayerStateCodec::kVelocityStep, "velocity");
    }
}

// Values past a field's range arrive at its edge, never wrapped to the other side; non-finite ones as 0; a
// record of another size is not ours.
TEST(PlayerStateCodec, OutOfRangeIsClampedAndForeignRecordsAreRefused) {
    PlayerStateSample s = Standing({1000, 0, -1000}, 10, 0);
    // The offset is meant to be measured from the unclamped position. Here z shows it: -1000
    // against -1000 gives 0, whereas measuring from the clamped -655.34 would give about -345 and
    // arrive as -12.7.
    s.headPosition = s.position + Vector3{40, -40, 0};
    s.velocity = {-55, 20, std::numeric_limits<float>::quiet_NaN()};
    // A negative ID is a value to keep, not one to clamp to 0.
    s.gunID = -1;
    const auto d = PlayerStateCodec::Decode(PlayerStateCodec::Encode(s));
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->position.x, 655.34f, 0.01f);
    EXPECT_NEAR(d->position.z, -655.34f, 0.01f);
    // The decoded head position is absolute, so the decoded position is subtracted to get back the
    // offset that was limited.
    ExpectNear(d->headPosition - d->position, {12.7f, -12.7f, 0}, 0.001f, "head offset");
    ExpectNear(d->velocity, {-12.7f, 12.7f, 0}, 0.001f, "velocity");
    EXPECT_EQ(d->gunID, -1);

    auto bytes = PlayerStateCodec::Encode(s);
    bytes.pop_back();
    EXPECT_FALSE(PlayerStateCodec::Decode(bytes));
    // The record is one byte short at this point, so this appends nine bytes and makes it eight
    // too long. Short and long records must both be refused.
    bytes.resize(PlayerStateCodec::kSizeBytes + 8);
    EXPECT_FALSE(PlayerStateCodec::Decode(bytes));
}
