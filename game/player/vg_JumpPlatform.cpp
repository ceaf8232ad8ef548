/*
 * Arms a launch on the player controller that enters the trigger. The controller leaves the ground
 * on its next grounded physics step, not inside this call.
 */
#include "game/player/vg_JumpPlatform.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/player/vg_FirstPersonController.h"

namespace orva::game {

void vg_JumpPlatform::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->CompareTag("Player")) return;
    auto* controller = other->GetComponent<vg_FirstPersonController>();
    if (!controller) return;
    // The default force of 15 replaces the controller's own jump speed of 6 for that take-off.
    controller->PlatformJump(JumpForce);
    if (!JumpSound.empty()) lastPlayed = JumpSound;
}

void vg_JumpPlatform::Bind() {
    reflect::Register<vg_JumpPlatform>("vg_JumpPlatform")
        .base<engine::Component>()
        .field("JumpForce", &vg_JumpPlatform::JumpForce)
        .field("JumpSound", &vg_JumpPlatform::JumpSound);
}

}  // namespace orva::game
