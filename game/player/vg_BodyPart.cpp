/*
 * Passes a hit on one body part to the damage manager that owns it, packing the arguments and the
 * part's own settings into a single DamageData; when no owner is found the hit is dropped.
 */
#include "game/player/vg_BodyPart.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"
#include "game/core/DamageData.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_BodyPart::Bind() {
    reflect::Register<vg_BodyPart>("vg_BodyPart")
        .base<engine::Component>()
        .field("multiplier", &vg_BodyPart::multiplier)
        .field("HealtScript", &vg_BodyPart::HealtScript)
        .field("TakeHeatShot", &vg_BodyPart::TakeHeatShot);
}

vg_PlayerDamageManager* vg_BodyPart::Owner() const {
    if (HealtScript) return HealtScript.get();
    return gameObject()->GetComponentInParent<vg_PlayerDamageManager>(true);
}

void vg_BodyPart::GetDamage(float damage, const std::string& t_from, DamageCause cause,
                            engine::Vector3 direction, int weapon_ID) {
    vg_PlayerDamageManager* pdm = Owner();
    if (!pdm) return;
    DamageData e;
    // A hit of 30 on a part whose value is 1 arrives as 31; a value of 0 leaves it unchanged.
    e.Damage = damage + multiplier;
    e.From = t_from;
    e.Cause = cause;
    e.Direction = direction;
    e.isHeadShot = TakeHeatShot;
    e.GunID = weapon_ID;
    pdm->GetDamage(e);
}

}  // namespace orva::game
