#include "game/weapons/vg_WeaponBob.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/player/vg_FirstPersonController.h"

namespace orva::game {

using engine::Vector3;

void vg_WeaponBob::Awake() {
    vg_GameComponent::Awake();
    if (!Controller) Controller = transform()->root()->gameObject()->GetComponent<vg_FirstPersonController>();
}

// After every Awake: the recoil pivot may have moved this object under itself.
void vg_WeaponBob::Start() {
    rest_ = transform()->localPosition();
}

Vector3 vg_WeaponBob::OffsetAt(float phase, float speed) const {
    float walk = Controller ? std::max(Controller->WalkSpeed, 0.1f) : 4.5f;
    float scale = std::clamp(speed / walk, 0.0f, MaxSpeedScale);
    // Sideways once per stride, up and down once per step: a figure of eight.
    return {std::sin(phase) * BobAmount * scale, -std::fabs(std::sin(phase)) * BobAmount * BobHeight * scale,
            0};
}

void vg_WeaponBob::OnUpdate() {
    float dt = world().time().deltaTime();
    vg_FirstPersonController* c = Controller.get();
    float speed = c ? c->VelocityMagnitude : 0;
    bool moving = c && speed > 0.1f && c->isGrounded();
    if (moving) {
        Phase = std::fmod(Phase + dt * speed / std::max(StrideMeters, 0.1f) * 2 * engine::Mathf::PI,
                          2 * engine::Mathf::PI);
        Wave = std::sin(Phase);
        Offset = OffsetAt(Phase, speed) * Intensity;
        Footstep();
    } else {
        // Back to rest at a steady speed, so a standing player's weapon is still.
        Offset = Vector3::MoveTowards(Offset, Vector3{0, 0, 0}, dt * SettleSpeed);
        if (Offset.magnitude() < 1e-5f) Phase = 0, Wave = 0;
    }
    transform()->setLocalPosition(rest_ + Offset);
}

// Once per swing to each side, alternating feet.
void vg_WeaponBob::Footstep() {
    int foot = Wave > 0.97f ? 1 : Wave < -0.97f ? -1 : 0;
    if (!foot || foot == lastFoot_) return;
    lastFoot_ = foot;
    ++Steps;
    if (Controller) Controller->PlayFootStepAudio();
}

void vg_WeaponBob::Bind() {
    using B = vg_WeaponBob;
    reflect::Register<B>("vg_WeaponBob")
        .base<vg_GameComponent>()
        .field("BobAmount", &B::BobAmount)
        .field("BobHeight", &B::BobHeight)
        .field("StrideMeters", &B::StrideMeters)
        .field("SettleSpeed", &B::SettleSpeed)
        .field("MaxSpeedScale", &B::MaxSpeedScale)
        .field("Controller", &B::Controller);
}

}  // namespace orva::game
