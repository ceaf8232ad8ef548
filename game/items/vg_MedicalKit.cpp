/*
 * Turns the local player's touch into a health pickup event and asks the manager that PlaceKit
 * returned to remove the kit. A level kit is reported by its number, a delivered one by its object
 * name.
 */
#include "game/items/vg_MedicalKit.h"

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/items/KitPlacement.h"
#include "game/items/vg_ItemManager.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_MedicalKit::Awake() {
    vg_GameComponent::Awake();
    m_manager = PlaceKit(gameObject(), &typekit);
}

// A kit that is switched on again must be takeable again, so the latch set by the last pickup is
// cleared here.
void vg_MedicalKit::OnEnable() {
    vg_GameComponent::OnEnable();
    Alredy = false;
}

// Only a player below full health takes it; the others on this spot leave it lying.
void vg_MedicalKit::OnTriggerEnter(engine::Collider* other) {
    if (!IsLocalPlayer(other)) return;
    auto* health = other->transform()->root()->gameObject()->GetComponent<vg_PlayerDamageManager>();
    if (!health) {
        world().log().Error("can't get damage");
        return;
    }
    if (health->dead || health->health >= health->maxHealth || Alredy || !m_manager) return;
    // Latched before the removal is requested, so another contact while the kit is still present
    // gives nothing.
    Alredy = true;
    vg_EventHandler::PickUpEvent(m_amount);
    if (typekit == 1)
        m_manager->DisableNew(m_id);
    else
        m_manager->DestroyGO(gameObject()->name());
}

void vg_MedicalKit::Bind() {
    using K = vg_MedicalKit;
    reflect::Register<K>("vg_MedicalKit").base<vg_GameComponent>().field("m_amount", &K::m_amount);
}

}  // namespace orva::game
