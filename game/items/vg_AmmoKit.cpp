/*
 * Hands ammunition to the local player on contact, then reports the taking to the item manager: by
 * name for a delivered kit, by id for a level kit. PlaceKit settles that route in Awake, and the
 * manager hides or destroys the kit.
 */
#include "game/items/vg_AmmoKit.h"

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/items/KitPlacement.h"
#include "game/items/vg_ItemManager.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_AmmoKit::Awake() {
    vg_GameComponent::Awake();
    m_manager = PlaceKit(gameObject(), &typekit);
}

void vg_AmmoKit::OnEnable() {
    vg_GameComponent::OnEnable();
    // Runs again when the manager reactivates a level kit, which makes it takeable once more.
    Ready = false;
}

// Taken even when the weapon in hand is full; only that weapon receives the ammunition.
void vg_AmmoKit::OnTriggerEnter(engine::Collider* other) {
    if (!IsLocalPlayer(other) || Ready || !m_manager) return;
    auto* health = other->transform()->root()->gameObject()->GetComponent<vg_PlayerDamageManager>();
    if (health && health->dead) return;
    // Set before the event and the manager call, so a further contact cannot hand out the
    // ammunition twice.
    Ready = true;
    vg_EventHandler::OnAmmo(Bullets, Clips, Projectiles);
    if (typekit == 2)
        m_manager->DestroyGO(gameObject()->name());
    else
        m_manager->DisableNew(m_id);
}

void vg_AmmoKit::Bind() {
    using K = vg_AmmoKit;
    reflect::Register<K>("vg_AmmoKit")
        .base<vg_GameComponent>()
        .field("Bullets", &K::Bullets)
        .field("Clips", &K::Clips)
        .field("Projectiles", &K::Projectiles)
        .field("PickSound", &K::PickSound);
}

}  // namespace orva::game
