/*
 * Feeds a bot's movement to its animator and manages the bodies of its limbs. Awake finds the
 * agent, gathers the child rigidbodies as hit boxes and makes them kinematic, so the animation
 * moves them. OnUpdate then turns the agent's velocity and yaw into animator parameters, and
 * OnAnimatorIK aims the head. Ragdolled ends this by switching the animator off and giving the
 * same bodies to physics.
 */
#include "game/ai/vg_AIAnimation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIHitBox.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"

namespace orva::game {

using engine::Vector3;

namespace {
// Signed degrees from a to b, in (-180, 180].
float DeltaAngle(float a, float b) {
    // Adding 540 keeps the dividend positive for angles from 0 to 360. From 350 to 10 this is 200
    // - 180 = 20, and from 10 to 350 it is 880 mod 360 - 180 = -20.
    float d = std::fmod(b - a + 540.0f, 360.0f) - 180.0f;
    return d == -180.0f ? 180.0f : d;
}
}  // namespace

void vg_AIAnimation::Bind() {
    using A = vg_AIAnimation;
    reflect::Register<A>("vg_AIAnimation")
        .base<vg_GameComponent>()
        .field("Weight", &A::Weight)
        .field("Body", &A::Body)
        .field("Head", &A::Head)
        .method("CollectHitBoxes", &A::CollectHitBoxes)
        .method("OnAnimatorIK", &A::OnAnimatorIK);
}

void vg_AIAnimation::Awake() {
    vg_GameComponent::Awake();
    animator = GetComponent<engine::Animator>();
    AI = gameObject()->GetComponentInParent<vg_AIShooterAgent>(true);
    // Skipped when the boxes were already collected, since CollectHitBoxes can also be called by
    // name.
    if (mRigidBody.empty()) CollectHitBoxes();
    for (auto& b : mRigidBody)
        if (b) b->isKinematic = true;
}

// Can be run again: the lists are rebuilt and an existing vg_AIHitBox is reused rather than added
// twice.
void vg_AIAnimation::CollectHitBoxes() {
    mRigidBody.clear();
    HitBoxes.clear();
    auto* health = gameObject()->GetComponentInParent<vg_AIShooterHealth>(true);
    for (engine::Rigidbody* body : gameObject()->GetComponentsInChildren<engine::Rigidbody>(true)) {
        engine::GameObject* go = body->gameObject();
        // The search includes this object itself, whose own body is not a limb.
        if (go == gameObject()) continue;
        go->setTag("AI");
        auto* box = go->GetComponent<vg_AIHitBox>();
        if (!box) box = go->AddComponent<vg_AIHitBox>();
        box->AI = health;
        box->m_Collider = go->GetComponent<engine::Collider>();
        std::string lower = go->name();
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The head is recognised by its object name in any letter case, so renaming that bone in
        // the model changes which box counts as the head.
        box->isHead = lower.find("head") != std::string::npos;
        mRigidBody.push_back(body);
        HitBoxes.push_back(box);
    }
}

void vg_AIAnimation::OnUpdate() {
    if (!AI || !animator) return;
    float dt = world().time().deltaTime();
    velocity = AI->vel;
    localVelocity = transform()->InverseTransformDirection(velocity);
    localVelocity.y = 0;
    // Moves a share of the remaining gap per frame: at 0.02 seconds the factor is 0.2, so the
    // blend follows direction changes without jumping.
    vertical = engine::Mathf::Lerp(vertical, localVelocity.z, dt * 10);
    horizontal = engine::Mathf::Lerp(horizontal, localVelocity.x, dt * 10);
    parent = !parent;
    float yaw = transform()->eulerAngles().y;
    // The reference yaw is renewed on every second update. On those turnSpeed is 0, and on the
    // others it is the turn since the update before: a steady 4 degrees per update gives 4, 0, 4,
    // 0, which TurnLerp smooths.
    if (!parent) lastYRotation = yaw;
    turnSpeed = DeltaAngle(lastYRotation, yaw);
    TurnLerp = engine::Mathf::Lerp(TurnLerp, turnSpeed, dt * 7);
    movementSpeed = velocity.magnitude();
    animator->SetFloat("Vertical", vertical);
    animator->SetFloat("Horizontal", horizontal);
    animator->SetFloat("Speed", movementSpeed);
    animator->SetFloat("Turn", TurnLerp);
    animator->SetBool("isGround", true);
}

// The animator's look-at pass: the head turns toward the target, eased so a new target is not snapped to.
void vg_AIAnimation::OnAnimatorIK(int layer) {
    if (layer != 0 || !AI || !animator) return;
    if (!AI->Target || AI->death) {
        animator->SetLookAtWeight(0);
        return;
    }
    float dt = world().time().deltaTime();
    Vector3 want = AI->Target->position();
    // The first target is taken as it is; easing would otherwise start from a point that was never
    // looked at. Later targets are eased from the last point.
    if (!hasHeadTarget_) headTarget = want, hasHeadTarget_ = true;
    // The cap stops a long frame from overshooting: 0.2 seconds would give 1.4.
    headTarget = Vector3::Lerp(headTarget, want, std::min(1.0f, dt * 7));
    animator->SetLookAtWeight(Weight);
    animator->SetLookAtPosition(headTarget);
}

void vg_AIAnimation::OnGetHit() {
    ++HitsTaken;
    if (animator) animator->Play(world().random().Range(0, 2) == 0 ? "Left Hit" : "Right Hit", 2, 0);
}

void vg_AIAnimation::Ragdolled(Vector3 from) {
    // The animator goes off first, or it would keep posing the bones that physics is about to
    // move.
    if (animator) animator->setEnabled(false);
    for (auto& b : mRigidBody) {
        if (!b) continue;
        // Has to come before the push, because a kinematic body does not react to forces.
        b->isKinematic = false;
        Vector3 dir = transform()->localPosition() - from;
        b->AddForceAtPosition(dir * 12.0f, dir);
    }
}

}  // namespace orva::game
