/*
 * Turns the values last received for a character into animator parameters and footstep sounds.
 * OnUpdate smooths velocity and turning and pushes them to the animator, along with the weapon
 * state that the small setters merely store. OnFixedUpdate accumulates travelled distance and
 * hands over to PlayFootStep whenever a step is due. The two ticks share movementSpeed, which
 * OnUpdate writes and the step cycle reads, and Awake must run first because it resolves the root
 * and decides whether footsteps run.
 */
#include "game/player/vg_PlayerAnimations.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_FirstPersonController.h"

namespace orva::game {

void vg_PlayerAnimations::Bind() {
    using A = vg_PlayerAnimations;
    reflect::Register<A>("vg_PlayerAnimations")
        .base<vg_GameComponent>()
        .field("m_Update", &A::m_Update)
        .field("m_animator", &A::m_animator)
        .field("PlayerRoot", &A::PlayerRoot)
        .field("FootStepLibrary", &A::FootStepLibrary)
        .field("StepSource", &A::StepSource)
        .field("m_StepInterval", &A::m_StepInterval)
        .field("m_RunStepInterval", &A::m_RunStepInterval)
        .method("OnGetHit", &A::OnGetHit)
        .method("HitPlayer", &A::HitPlayer);
}

void vg_PlayerAnimations::Awake() {
    vg_GameComponent::Awake();
    if (!m_animator) m_animator = GetComponent<engine::Animator>();
    if (!PlayerRoot) PlayerRoot = transform()->root();
    vg_GameData* data = vg_GameData::Instance();
    // Without game data, or with the setting off, footsteps stay off for the life of the component
    // and no audio source is created.
    useFootSteps = data && data->CalculateNetworkFootSteps;
    if (!useFootSteps) return;
    // The controller's intervals replace the ones set here, so a copy steps at the same spacing as
    // the character's own controller.
    if (auto* movement = PlayerRoot->gameObject()->GetComponent<vg_FirstPersonController>()) {
        m_StepInterval = movement->m_StepInterval;
        m_RunStepInterval = movement->m_RunStepInterval;
    }
    if (!StepSource) {
        StepSource = gameObject()->AddComponent<engine::AudioSource>();
        StepSource->playOnAwake = false;
        StepSource->spatialBlend = 1;
        StepSource->maxDistance = 15;
    }
}

// The stride of the copy follows the speed the stream reports.
void vg_PlayerAnimations::OnFixedUpdate() {
    if (!useFootSteps || velocity.sqrMagnitude() <= 1) return;
    const float f = state == static_cast<int>(PlayerState::Walking) ? 0.33f : 0.38f;
    // movementSpeed is the same speed as of the last OnUpdate, so walking at 3 adds about 3 + 0.33
    // * 3 = 3.99 per second; an interval of 5 then gives a step roughly every 1.25 seconds. Both
    // counters start at 0, so the first moving tick steps at once.
    m_StepCycle += world().time().fixedDeltaTime() * (velocity.magnitude() + f * movementSpeed);
    if (m_StepCycle <= m_NextStep) return;
    m_NextStep =
        m_StepCycle + (state == static_cast<int>(PlayerState::Running) ? m_RunStepInterval : m_StepInterval);
    PlayFootStep();
}

void vg_PlayerAnimations::PlayFootStep() {
    if (!FootStepLibrary || !StepSource) return;
    std::vector<std::string>* clips = &FootStepLibrary->m_FootstepSounds;
    // Climbing is tested before grounded, since a climber may be off the ground and should still
    // be heard.
    if (state == static_cast<int>(PlayerState::Climbing)) {
        clips = &FootStepLibrary->MetalStepSounds;
    } else if (!grounded) {
        return;
    } else {
        engine::RaycastHit hit;
        // The character's own layer is masked out so that the ray, which starts at its root, does
        // not stop on its own colliders. A miss or another tag keeps the default clips.
        const uint32_t notOwnBody = engine::LayerMask::All & ~(1u << gameObject()->layer());
        if (engine::PhysicsWorld::Current().Raycast(PlayerRoot->position(), engine::Vector3::down(), &hit, 10,
                                                    notOwnBody, engine::QueryTriggerInteraction::Ignore)) {
            if (hit.collider->tag() == "Water") clips = &FootStepLibrary->WatertepSounds;
            if (hit.collider->tag() == "Metal") clips = &FootStepLibrary->MetalStepSounds;
        }
    }
    // Range(1, 1) would have nothing to pick from, so a single clip is simply repeated and an
    // empty list stays silent.
    if (clips->size() < 2) {
        if (!clips->empty()) StepSource->PlayOneShot(clips->front());
        return;
    }
    // The same pick as the local player's: slot 0 holds the clip just played.
    const int n = world().random().Range(1, static_cast<int>(clips->size()));
    StepSource->PlayOneShot((*clips)[n]);
    // clips points into the library, so this reorders the library's own list. With two clips the
    // pick is slot 1 each time, and the swap makes them alternate.
    std::swap((*clips)[n], (*clips)[0]);
}

void vg_PlayerAnimations::OnUpdate() {
    if (!m_Update || !PlayerRoot) return;
    float dt = world().time().deltaTime();
    localVelocity = PlayerRoot->InverseTransformDirection(velocity);
    localVelocity.y = 0;
    vertical = engine::Mathf::Lerp(vertical, localVelocity.z, dt * 10);
    horizontal = engine::Mathf::Lerp(horizontal, localVelocity.x, dt * 10);
    // The reference yaw is taken every second frame: on those frames turnSpeed is 0, on the others
    // it is the turn since the previous frame.
    parent = !parent;
    float yaw = PlayerRoot->eulerAngles().y;
    if (parent) lastYRotation = yaw;
    // Wraps the difference into -180 to 180, so crossing north stays a small turn: from 350 to 10
    // gives 10 - 350 + 540 = 200, less 180, which is 20 and not -340.
    turnSpeed = std::fmod(yaw - lastYRotation + 540.0f, 360.0f) - 180.0f;
    TurnLerp = engine::Mathf::Lerp(TurnLerp, turnSpeed, dt * 7);
    movementSpeed = velocity.magnitude();
    if (!m_animator) return;
    engine::Animator& a = *m_animator;
    a.SetFloat("Vertical", vertical);
    a.SetFloat("Horizontal", horizontal);
    a.SetFloat("Speed", movementSpeed);
    a.SetFloat("Turn", TurnLerp);
    a.SetBool("isGround", grounded);
    int upper = FPState == PlayerFPState::FireAiming ? static_cast<int>(PlayerFPState::Firing)
                                                     : static_cast<int>(FPState);
    a.SetInteger("UpperState", upper);
    int gun = isWeaponsBlocked ? -1 : static_cast<int>(cacheWeaponType);
    // Written on change only. shownGunType_ starts at -2, which differs from the blocked value -1,
    // so even a copy that begins blocked sends its first value.
    if (gun != shownGunType_) a.SetInteger("GunType", gun), shownGunType_ = gun;
}

void vg_PlayerAnimations::OnGetHit() {
    ++HitsPlayed;
    if (m_animator) m_animator->Play(world().random().Range(0, 2) == 0 ? "Left Hit" : "Right Hit", 2);
}

void vg_PlayerAnimations::HitPlayer() {
    // Flips before use, so successive hits alternate between 1 and 0, and the value is in place
    // before the trigger fires.
    HitType = !HitType;
    if (!m_animator) return;
    m_animator->SetInteger("HitType", HitType ? 1 : 0);
    m_animator->SetTrigger("Hit");
}

// Just stores the type; the next OnUpdate passes it to the animator, unless weapons are blocked,
// in which case it waits there until they are released.
void vg_PlayerAnimations::SetNetworkWeapon(GunType type) {
    cacheWeaponType = type;
}

void vg_PlayerAnimations::OnWeaponBlock(bool blocked) {
    isWeaponsBlocked = blocked;
}

void vg_PlayerAnimations::PlayFireAnimation(GunType type) {
    if (!m_animator) return;
    if (type == GunType::Machinegun) m_animator->Play("RifleFire", 1);
    if (type == GunType::Pistol) m_animator->Play("PistolFire", 1);
    if (type == GunType::Knife) m_animator->Play("FireKnife", 1);
}

}  // namespace orva::game
