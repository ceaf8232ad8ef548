/*
 * Drives the animator's IK goals for the head, feet and hands from a look target, the ground and
 * the weapon in hand. OnUpdate caches the left-hand grip first, and OnAnimatorIK then uses it,
 * posing look and feet on layer 0 and hands on layer 1. The weights live in members between
 * passes, so the hands and a foot that loses its ground blend gradually instead of snapping. Other
 * layers are ignored, and nothing is posed without both a look target and an animator.
 */
#include "game/player/vg_PlayerIK.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_NetworkGun.h"

namespace orva::game {

using engine::AvatarIKGoal;
using engine::Quaternion;
using engine::Vector3;
namespace Mathf = engine::Mathf;

namespace {
// The search includes inactive children and needs an exact name match; the first match wins, and
// null means there is none.
engine::Transform* ChildNamed(engine::Transform* t, const char* name) {
    for (engine::Transform* c : t->gameObject()->GetComponentsInChildren<engine::Transform>(true))
        if (c->gameObject()->name() == name) return c;
    return nullptr;
}
}  // namespace

void vg_PlayerIK::Start() {
    // Only empty references are looked up, so anything the designer assigned is kept.
    if (!m_Animator) m_Animator = GetComponent<engine::Animator>();
    if (!PlayerAnimation) PlayerAnimation = gameObject()->GetComponentInParent<vg_PlayerAnimations>(true);
    if (!PlayerSync) PlayerSync = transform()->root()->gameObject()->GetComponent<vg_PlayerSync>();
    if (!HeadBone) HeadBone = ChildNamed(transform(), "HeadBox");
    if (useFootPlacement) {
        if (!LeftFoot) LeftFoot = ChildNamed(transform(), "LeftFoot");
        if (!RightFoot) RightFoot = ChildNamed(transform(), "RightFoot");
    }
    // Smoothing begins at the target's present position; otherwise the head would first swing in
    // from the member's initial value.
    if (Target) target = Target->position();
}

// The grip is read every frame, before the animator's passes of this frame.
void vg_PlayerIK::OnUpdate() {
    vg_NetworkGun* gun = PlayerSync ? PlayerSync->CurrenGun.get() : nullptr;
    // A gun that is hidden or has no grip transform counts as no grip. The cached pose is then
    // left stale, so it may be read only while hasGrip is true.
    hasGrip = gun && gun->gameObject()->activeInHierarchy() && gun->LeftHandPosition;
    if (!hasGrip) return;
    CachePosition = gun->LeftHandPosition->position();
    CacheRotation = gun->LeftHandPosition->rotation();
}

void vg_PlayerIK::OnAnimatorIK(int layer) {
    // LookAndFeet and Hands both dereference Target and m_Animator without testing them again, so
    // this guard must stay ahead of both calls.
    if (!Target || !m_Animator) return;
    float dt = world().time().deltaTime();
    if (layer == 0) LookAndFeet(dt);
    if (layer == 1) Hands(dt);
}

void vg_PlayerIK::LookAndFeet(float dt) {
    m_Animator->SetLookAtWeight(Weight);
    // Each pass closes a share of the remaining distance: with Lerp at 8 and 60 frames a second,
    // about 13 percent.
    target = Vector3::Lerp(target, Target->position(), dt * Lerp);
    m_Animator->SetLookAtPosition(target);
    // With no PlayerAnimation the speed counts as 0, so the body is treated as still and the feet
    // are placed.
    float speed = PlayerAnimation ? PlayerAnimation->localVelocity.magnitude() : 0;
    bool still = useFootPlacement && speed <= 0.1f;
    // The stored weights are cleared along with the animator's, so a foot that stops over a gap
    // starts from 0 and not from the weight of an earlier stand.
    if (!still) {
        // Walking: the animation places the feet.
        leftWeight = rightWeight = leftRotationWeight = rightRotationWeight = 0;
        for (AvatarIKGoal g : {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot}) {
            m_Animator->SetIKPositionWeight(g, 0);
            m_Animator->SetIKRotationWeight(g, 0);
        }
        return;
    }
    PlaceFoot(AvatarIKGoal::LeftFoot, LeftFoot.get(), &leftWeight, &leftRotationWeight, dt);
    PlaceFoot(AvatarIKGoal::RightFoot, RightFoot.get(), &rightWeight, &rightRotationWeight, dt);
}

// On ground below the foot: stand on it, along the body's forward. Without ground the goal lets go (the
// right foot's rotation at once).
void vg_PlayerIK::PlaceFoot(AvatarIKGoal goal, engine::Transform* foot, float* weight, float* rotationWeight,
                            float dt) {
    engine::RaycastHit hit;
    // With the default settings the sphere starts 0.43 above the foot and travels 1.25 * 0.43 =
    // 0.5375 down. Adding its radius of 0.125, it finds ground up to about 0.23 below the foot.
    // Starting above the foot also catches ground that the animated foot has sunk into. A null
    // foot skips the cast and counts as having no ground.
    bool ground =
        foot && engine::PhysicsWorld::Of(world()).SphereCast(
                    foot->position() + Vector3::up() * FootHeight, Radious, Vector3::down(), &hit,
                    FootDownOffset * FootHeight, FootLayers, engine::QueryTriggerInteraction::Ignore);
    if (ground) {
        *weight = PositionWeight;
        *rotationWeight = RotationWeight;
        m_Animator->SetIKPosition(goal, hit.point + Vector3::up() * TerrainOffset);
        // Flattening the body's forward onto the surface tilts the foot with the slope. When
        // forward is nearly parallel to the normal the projection vanishes and gives no direction
        // to look along, so no new rotation goal is set.
        Vector3 along = Vector3::ProjectOnPlane(transform()->forward(), hit.normal);
        if (along.sqrMagnitude() > 1e-6f)
            m_Animator->SetIKRotation(goal, Quaternion::LookRotation(along, hit.normal));
    } else {
        *weight = Mathf::Lerp(*weight, 0, dt * 4);
        *rotationWeight = goal == AvatarIKGoal::LeftFoot ? Mathf::Lerp(*rotationWeight, 0, dt * 4) : 0;
    }
    m_Animator->SetIKPositionWeight(goal, *weight);
    m_Animator->SetIKRotationWeight(goal, *rotationWeight);
}

void vg_PlayerIK::Hands(float dt) {
    bool blocked = PlayerAnimation && PlayerAnimation->isWeaponsBlocked;
    // LeftHand and RighHand are not reset here, so blending resumes from their last values once
    // the grip is usable again.
    if (!hasGrip || blocked) {
        m_Animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, 0);
        m_Animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 0);
        return;
    }
    PlayerFPState fp = PlayerAnimation ? PlayerAnimation->FPState : PlayerFPState::Idle;
    bool running = fp == PlayerFPState::Running;
    // Running releases both hands to the animation, while reloading releases only the left one. At
    // 60 frames a second, dt * 5 covers about 8 percent of the remaining gap per pass.
    LeftHand = Mathf::Lerp(LeftHand, running || fp == PlayerFPState::Reloading ? 0.0f : 1.0f, dt * 5);
    RighHand = Mathf::Lerp(RighHand, running ? 0.0f : 1.0f, dt * 5);
    m_Animator->SetIKPosition(AvatarIKGoal::LeftHand, CachePosition);
    m_Animator->SetIKRotation(AvatarIKGoal::LeftHand, CacheRotation);
    m_Animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, LeftHand);
    m_Animator->SetIKRotationWeight(AvatarIKGoal::LeftHand, LeftHand);
    if (RighHand > 0 && RightUpperArm) {
        // The aim runs from the upper arm to the raw target, not to the smoothed look point.
        // HandOffset is multiplied on the right, so it turns the hand in the aim's own frame.
        Vector3 aim = Target->position() - RightUpperArm->position();
        if (aim.sqrMagnitude() > 1e-6f)
            m_Animator->SetIKRotation(AvatarIKGoal::RightHand,
                                      Quaternion::LookRotation(aim) * Quaternion::Euler(HandOffset));
        m_Animator->SetIKRotationWeight(AvatarIKGoal::RightHand, RighHand);
    }
    bool aiming = fp == PlayerFPState::Aiming || fp == PlayerFPState::FireAiming;
    // Aiming raises the weight only to 0.5, which pulls the hand halfway from its animated place
    // to the sight point; in other states it fades back to 0.
    RightHandPos = Mathf::Lerp(RightHandPos, aiming ? 0.5f : 0.0f, dt * 7);
    // AimSightPosition is in head space, so it is converted on each pass and the sight point
    // follows the head as it turns.
    if (HeadBone)
        m_Animator->SetIKPosition(AvatarIKGoal::RightHand, HeadBone->TransformPoint(AimSightPosition));
    m_Animator->SetIKPositionWeight(AvatarIKGoal::RightHand, RightHandPos);
}

void vg_PlayerIK::Bind() {
    using K = vg_PlayerIK;
    // The strings are the names under which the members are registered, so renaming a C++ member
    // does not require changing its string, but changing the string breaks any lookup by the old
    // name.
    reflect::Register<K>("vg_PlayerIK")
        .base<vg_GameComponent>()
        .field("Target", &K::Target)
        .field("Weight", &K::Weight)
        .field("Body", &K::Body)
        .field("Head", &K::Head)
        .field("Eyes", &K::Eyes)
        .field("Clamp", &K::Clamp)
        .field("Lerp", &K::Lerp)
        .field("HandOffset", &K::HandOffset)
        .field("AimSightPosition", &K::AimSightPosition)
        .field("useFootPlacement", &K::useFootPlacement)
        .field("FootDownOffset", &K::FootDownOffset)
        .field("FootHeight", &K::FootHeight)
        .field("PositionWeight", &K::PositionWeight)
        .field("RotationWeight", &K::RotationWeight)
        .field("TerrainOffset", &K::TerrainOffset)
        .field("Radious", &K::Radious)
        .field("LeftFoot", &K::LeftFoot)
        .field("RightFoot", &K::RightFoot)
        .field("HeadBone", &K::HeadBone)
        .field("RightUpperArm", &K::RightUpperArm)
        .method("OnAnimatorIK", &K::OnAnimatorIK);
}

}  // namespace orva::game
