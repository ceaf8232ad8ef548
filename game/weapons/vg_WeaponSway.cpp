#include "game/weapons/vg_WeaponSway.h"

#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

namespace Mathf = engine::Mathf;

void vg_WeaponSway::Awake() {
    vg_GameComponent::Awake();
    Amount = MovementAmount;
    Smooth = SmoothAmount;
}

// After every Awake: the recoil pivot may have moved this object under itself.
void vg_WeaponSway::Start() {
    restEuler_ = transform()->localEulerAngles();
}

void vg_WeaponSway::OnUpdate() {
    engine::Input& in = engine::Input::Of(world());
    float mx = in.GetAxisRaw("Mouse X"), my = in.GetAxisRaw("Mouse Y");
    // Against the turn: the view turns right, the weapon stays a little to the left.
    engine::Vector3 target{Mathf::Clamp(my * Amount, -MaxAmount, MaxAmount),
                           Mathf::Clamp(-mx * Amount, -MaxAmount, MaxAmount), 0};
    Tilt = engine::Vector3::Lerp(Tilt, target, Mathf::Clamp01(world().time().deltaTime() * Smooth));
    transform()->setLocalRotation(engine::Quaternion::Euler(restEuler_ + Tilt));
}

void vg_WeaponSway::Bind() {
    using S = vg_WeaponSway;
    reflect::Register<S>("vg_WeaponSway")
        .base<vg_GameComponent>()
        .field("MovementAmount", &S::MovementAmount)
        .field("MaxAmount", &S::MaxAmount)
        .field("SmoothAmount", &S::SmoothAmount);
}

}  // namespace orva::game
