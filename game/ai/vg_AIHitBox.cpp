/*
 * Passes a hit on one body part to the bot's vg_AIShooterHealth, replacing the damage on a head
 * hit. Awake finds the health in the parents and the collider on the same object, but only where
 * the template left them unset.
 */
#include "game/ai/vg_AIHitBox.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIShooterHealth.h"

namespace orva::game {

void vg_AIHitBox::Bind() {
    reflect::Register<vg_AIHitBox>("vg_AIHitBox")
        .base<engine::Component>()
        .field("AI", &vg_AIHitBox::AI)
        .field("m_Collider", &vg_AIHitBox::m_Collider)
        .field("isHead", &vg_AIHitBox::isHead)
        .method("DoDamage", &vg_AIHitBox::DoDamage);
}

void vg_AIHitBox::Awake() {
    if (!AI) AI = gameObject()->GetComponentInParent<vg_AIShooterHealth>();
    if (!m_Collider) m_Collider = GetComponent<engine::Collider>();
}

void vg_AIHitBox::DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                           int team) {
    if (!AI) return;
    // A head hit reported with damage 30 arrives as 100, a body hit as 30; isHead goes along so
    // the health can tell them apart.
    AI->DoDamage(isHead ? kHeadDamage : damage, wn, direction, viewID, fromBot, team, isHead);
}

}  // namespace orva::game
