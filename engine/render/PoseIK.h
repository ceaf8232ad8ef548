// PoseIK.h -- simple inverse kinematics on a posed model (node transforms in model space): the head turned
// toward a look point and an arm bent so that its hand reaches a point, for the animator's look and hand
// goals. Joints are found by the names our humanoid models use ("head", "arm_l", "forearm_l", "hand_l", ...).
#pragma once

#include <vector>

#include "engine/core/Vector3.h"
#include "engine/render/Matrix4.h"

namespace orva::engine {

struct Model;

// Turns the head (and all it carries) toward `look` (model space), by `weight` of the way and never more
// than `maxDegrees` from where the clip holds it. Nothing without a "head" joint or a look point at the head.
void TurnHeadToward(const Model& m, std::vector<Matrix4>& pose, Vector3 look, float weight,
                    float maxDegrees = 70);

// Bends the arm of that side ('l' or 'r') so its hand goes to `reach` (model space) by `weight`, keeping the
// elbow on the side it bends to; a point out of reach is reached for along the straight arm.
void ReachWithArm(const Model& m, std::vector<Matrix4>& pose, char side, Vector3 reach, float weight);

}  // namespace orva::engine
