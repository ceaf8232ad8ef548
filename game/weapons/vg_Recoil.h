// vg_Recoil.h -- the upward kick while firing: a pivot inserted above this object tips toward
// -Recoil degrees about x while the weapon in hand fires, and eases back to rest otherwise.
#pragma once

#include "engine/core/Transform.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GunManager;

class vg_Recoil : public vg_GameComponent {
  public:
    float MaxRecoil = 5;  // degrees
    float RecoilSpeed = 2;
    float Recoil = 0;  // accumulated kick, degrees, in [0, MaxRecoil]
    engine::Vector3 RecoilRot;
    engine::Handle<engine::Transform> m_Transform;  // the pivot
    engine::Handle<vg_GunManager> GunManager;

    // Adds a kick (clamped to MaxRecoil) and sets the speed of the tilt.
    void SetRecoil(float amount, float speed);
    // The pivot's current tilt above rest, degrees (positive = view up).
    float Tilt() const;

    void Awake() override;
    void OnUpdate() override;

    static void Bind();
};

}  // namespace orva::game
