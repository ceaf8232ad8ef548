/*
 * Tilts a pivot above this object between its rest rotation and a kicked one. SetRecoil raises the
 * target angle, OnUpdate moves the pivot toward it while the current gun fires and back to rest
 * otherwise, and during the return Recoil is read back from the real tilt.
 */
#include "game/weapons/vg_Recoil.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"

namespace orva::game {

using engine::Quaternion;

void vg_Recoil::Awake() {
    vg_GameComponent::Awake();
    // A pivot that is already set is kept, and the GunManager search below is skipped with it.
    if (m_Transform) return;
    engine::Transform* self = transform();
    engine::GameObject* pivot = world().CreateGameObject("Recoil", self->parent());
    pivot->transform()->setLocalPosition(self->localPosition());
    pivot->transform()->setLocalRotation(self->localRotation());
    self->SetParent(pivot->transform(), false);
    // The pivot has taken over this object's local pose, so keeping it here too would apply the
    // offset twice.
    self->setLocalPosition({0, 0, 0});
    self->setLocalRotation(Quaternion::identity());
    m_Transform = pivot->transform();
    RecoilRot = pivot->transform()->localEulerAngles();
    if (!GunManager) GunManager = gameObject()->GetComponent<vg_GunManager>();
    if (!GunManager) GunManager = gameObject()->GetComponentInParent<vg_GunManager>(true);
}

void vg_Recoil::SetRecoil(float amount, float speed) {
    Recoil = engine::Mathf::Clamp(Recoil + amount, 0.0f, MaxRecoil);
    RecoilSpeed = speed;
}

float vg_Recoil::Tilt() const {
    if (!m_Transform) return 0;
    float x = m_Transform->localEulerAngles().x - RecoilRot.x;
    // Undoes the wrap at 360: with rest at 2 and a reading of 357 the difference is 355, which
    // becomes -5, a tilt of 5 up.
    if (x > 180) x -= 360;
    return -x;
}

void vg_Recoil::OnUpdate() {
    vg_Gun* gun = GunManager ? GunManager->GetCurrentWeapon() : nullptr;
    if (!gun || !m_Transform) return;
    // Slerp covers this share of the remaining angle each frame, so the motion slows as it nears
    // its target.
    float t = world().time().deltaTime() * RecoilSpeed;
    Quaternion current = m_Transform->localRotation();
    if (gun->isFiring) {
        m_Transform->setLocalRotation(
            Quaternion::Slerp(current, Quaternion::Euler(RecoilRot.x - Recoil, RecoilRot.y, RecoilRot.z), t));
    } else {
        m_Transform->setLocalRotation(Quaternion::Slerp(current, Quaternion::Euler(RecoilRot), t));
        // Recoil follows the remaining tilt (signed, not the engine's 0..360 reading), so the next
        // kick starts from what is left instead of clamping at once.
        Recoil = engine::Mathf::Clamp(Tilt(), 0.0f, MaxRecoil);
    }
}

void vg_Recoil::Bind() {
    reflect::Register<vg_Recoil>("vg_Recoil")
        .base<vg_GameComponent>()
        .field("MaxRecoil", &vg_Recoil::MaxRecoil)
        .field("RecoilSpeed", &vg_Recoil::RecoilSpeed);
}

}  // namespace orva::game
