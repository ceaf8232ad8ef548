// vg_PlayerIK.h -- poses a remote copy's third-person body in the animator's inverse-kinematics passes: the
// head looks at the streamed look target, the feet stand on the ground while the body is still, the left
// hand holds the weapon's grip and the right hand aims at the target (and toward the eye when aiming).
#pragma once

#include <cstdint>

#include "engine/anim/Animator.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_PlayerAnimations;
class vg_PlayerSync;

class vg_PlayerIK : public vg_GameComponent {
  public:
    // ---- designer settings ----
    engine::Handle<engine::Transform> Target;  // the look target
    float Weight = 1, Body = 0.3f, Head = 1, Eyes = 1, Clamp = 0.5f;
    float Lerp = 8;
    engine::Vector3 HandOffset;                             // Euler degrees added to the right hand's aim
    engine::Vector3 AimSightPosition{0.02f, 0.19f, 0.02f};  // in head space
    bool useFootPlacement = true;
    uint32_t FootLayers = 1;  // the ground's layers
    float FootDownOffset = 1.25f, FootHeight = 0.43f;
    float PositionWeight = 1, RotationWeight = 1;
    float TerrainOffset = 0.13f, Radious = 0.125f;
    engine::Handle<engine::Transform> LeftFoot, RightFoot, HeadBone, RightUpperArm;

    // ---- run time (the weights and goals last applied) ----
    float leftWeight = 0, rightWeight = 0, leftRotationWeight = 0, rightRotationWeight = 0;
    engine::Vector3 target;         // smoothed look point
    engine::Vector3 CachePosition;  // left-hand grip, world
    engine::Quaternion CacheRotation;
    float RighHand = 1, LeftHand = 1, RightHandPos = 0;  // hand weights
    bool hasGrip = false;
    engine::Handle<engine::Animator> m_Animator;
    engine::Handle<vg_PlayerAnimations> PlayerAnimation;
    engine::Handle<vg_PlayerSync> PlayerSync;

    // The animator's pass for one layer: 0 look and feet, 1 hands.
    void OnAnimatorIK(int layer);

    void Start() override;
    void OnUpdate() override;

    static void Bind();

  private:
    void LookAndFeet(float dt);
    void PlaceFoot(engine::AvatarIKGoal goal, engine::Transform* foot, float* weight, float* rotationWeight,
                   float dt);
    void Hands(float dt);
};

}  // namespace orva::game
