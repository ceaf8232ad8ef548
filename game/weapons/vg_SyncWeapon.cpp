/*
 * Passes each weapon call straight on to the vg_PlayerSync on the root object, and quietly drops
 * it when there is none, so weapon code need not check first.
 */
#include "game/weapons/vg_SyncWeapon.h"

#include "engine/reflect/Registry.h"
#include "game/player/vg_PlayerSync.h"

namespace orva::game {

void vg_SyncWeapon::Awake() {
    vg_GameComponent::Awake();
    // Looks on the root object itself, not its children; a reference set beforehand wins.
    if (!m_sync) m_sync = transform()->root()->gameObject()->GetComponent<vg_PlayerSync>();
}

void vg_SyncWeapon::Firing(GunType type, engine::Vector3 hitPosition) {
    if (m_sync) m_sync->IsFire(type, hitPosition);
}

void vg_SyncWeapon::FiringGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                  engine::Vector3 angular) {
    if (m_sync) m_sync->IsFireGrenade(spread, position, rotation, angular);
}

void vg_SyncWeapon::SyncOffAmmoGrenade(bool active) {
    if (m_sync) m_sync->SetActiveGrenade(active);
}

void vg_SyncWeapon::SetBlockWeapon(bool isBlock) {
    if (m_sync) m_sync->SetWeaponBlocked(isBlock);
}

// Writes both fields together, so the state and the gun it belongs to stay matched.
void vg_SyncWeapon::SetState(PlayerFPState state, int gunID) {
    if (!m_sync) return;
    m_sync->FPState = state;
    m_sync->CurNetGun = gunID;
}

void vg_SyncWeapon::Bind() {
    reflect::Register<vg_SyncWeapon>("vg_SyncWeapon")
        .base<vg_GameComponent>()
        .field("m_sync", &vg_SyncWeapon::m_sync);
}

}  // namespace orva::game
