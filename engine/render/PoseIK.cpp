/*
 * Adjusts a pose in place after a clip has set it: one entry point turns the head, the other bends
 * an arm. Both read joint positions from the matrices, work out a rotation, scale it with Weighted
 * and pass it to RotateSubtree. The matrices are in model space, so a turned joint does not carry
 * its children along; RotateSubtree has to move each descendant itself. ReachWithArm does so
 * twice, shoulder before elbow, and its second step depends on the first.
 */
#include "engine/render/PoseIK.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Quaternion.h"
#include "engine/render/Model.h"

namespace orva::engine {
namespace {

Vector3 Origin(const Matrix4& m) {
    return m.MultiplyPoint({0, 0, 0});
}

// Rotates a joint and every joint under it by q about the pivot (nodes are stored parents first).
void RotateSubtree(const Model& m, std::vector<Matrix4>& pose, int joint, Vector3 pivot, Quaternion q) {
    // Read right to left: move the pivot to the origin, rotate, move back. The pivot itself
    // therefore stays where it was.
    const Matrix4 turn =
        Matrix4::TRS(pivot, q, {1, 1, 1}) * Matrix4::TRS(pivot * -1.0f, Quaternion::identity(), {1, 1, 1});
    std::vector<bool> under(m.nodes.size(), false);
    // Parents come first, so one forward pass from the joint finds every descendant.
    for (size_t i = static_cast<size_t>(joint); i < m.nodes.size() && i < pose.size(); ++i) {
        const int parent = m.nodes[i].parent;
        under[i] = static_cast<int>(i) == joint || (parent >= 0 && under[static_cast<size_t>(parent)]);
        if (under[i]) pose[i] = turn * pose[i];
    }
}

Quaternion Weighted(Quaternion q, float weight) {
    // A fraction of the full turn: weight 0.5 of a 60 degree turn gives 30 degrees.
    return Quaternion::Slerp(Quaternion::identity(), q, std::clamp(weight, 0.0f, 1.0f));
}

}  // namespace

void TurnHeadToward(const Model& m, std::vector<Matrix4>& pose, Vector3 look, float weight,
                    float maxDegrees) {
    const int head = m.FindNode("head");
    if (head < 0 || static_cast<size_t>(head) >= pose.size() || weight <= 0) return;
    const Vector3 eye = Origin(pose[static_cast<size_t>(head)]);
    const Vector3 to = look - eye;
    const Vector3 facing = pose[static_cast<size_t>(head)].MultiplyVector({0, 0, 1});
    if (to.sqrMagnitude() < 1e-6f || facing.sqrMagnitude() < 1e-6f) return;
    Quaternion turn = Quaternion::FromToRotation(facing.normalized(), to.normalized());
    const float angle = Quaternion::Angle(Quaternion::identity(), turn);
    // The cap applies before the weight: a 140 degree turn capped at 70 is halved, and weight 0.5
    // then leaves 35.
    if (angle > maxDegrees) turn = Quaternion::Slerp(Quaternion::identity(), turn, maxDegrees / angle);
    RotateSubtree(m, pose, head, eye, Weighted(turn, weight));
}

void ReachWithArm(const Model& m, std::vector<Matrix4>& pose, char side, Vector3 reach, float weight) {
    const std::string s(1, side);
    const int shoulder = m.FindNode("arm_" + s), elbow = m.FindNode("forearm_" + s),
              hand = m.FindNode("hand_" + s);
    if (shoulder < 0 || elbow < 0 || hand < 0 || weight <= 0) return;
    for (int j : {shoulder, elbow, hand})
        if (static_cast<size_t>(j) >= pose.size()) return;
    const Vector3 S = Origin(pose[static_cast<size_t>(shoulder)]),
                  E = Origin(pose[static_cast<size_t>(elbow)]), H = Origin(pose[static_cast<size_t>(hand)]);
    const float upper = (E - S).magnitude(), lower = (H - E).magnitude();
    Vector3 toTarget = reach - S;
    const float want = toTarget.magnitude();
    if (upper < 1e-4f || lower < 1e-4f || want < 1e-4f) return;
    // Within what the two bones can span, a hair short of straight so the elbow keeps its side.
    const float d = std::clamp(want, std::fabs(upper - lower) + 1e-3f, upper + lower - 1e-3f);
    const Vector3 u = toTarget * (1.0f / want);
    // The plane the arm bends in: the clip's own, or (arm straight) one through the model's up axis.
    Vector3 bend = Vector3::Cross(E - S, H - S);
    if (bend.sqrMagnitude() < 1e-8f) bend = Vector3::Cross(u, {0, 1, 0});
    // A target straight above or below makes the cross product with up vanish, so the x axis
    // stands in.
    if (bend.sqrMagnitude() < 1e-8f) bend = Vector3::Cross(u, {1, 0, 0});
    Vector3 v = Vector3::Cross(bend.normalized(), u).normalized();
    if (Vector3::Dot(v, E - S) < 0) v = v * -1.0f;
    // Law of cosines: with upper 3, lower 4 and d 5 the cosine is 18 / 30 = 0.6 and the sine 0.8,
    // which puts the elbow 1.8 along u and 2.4 along v.
    const float cosShoulder =
        std::clamp((upper * upper + d * d - lower * lower) / (2 * upper * d), -1.0f, 1.0f);
    const Vector3 elbowAt = S + (u * cosShoulder + v * std::sqrt(1 - cosShoulder * cosShoulder)) * upper;
    RotateSubtree(
        m, pose, shoulder, S,
        Weighted(Quaternion::FromToRotation((E - S).normalized(), (elbowAt - S).normalized()), weight));
    // Then the forearm, from where the elbow now is, toward the (spannable) target.
    const Vector3 E1 = Origin(pose[static_cast<size_t>(elbow)]), H1 = Origin(pose[static_cast<size_t>(hand)]);
    const Vector3 goal = S + u * d;
    const Vector3 wantForearm = goal - E1, forearm = H1 - E1;
    if (wantForearm.sqrMagnitude() < 1e-8f || forearm.sqrMagnitude() < 1e-8f) return;
    RotateSubtree(
        m, pose, elbow, E1,
        Weighted(Quaternion::FromToRotation(forearm.normalized(), wantForearm.normalized()), weight));
}

}  // namespace orva::engine
