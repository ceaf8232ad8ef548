// vg_SpectatorCamera.cpp -- look, move and climb of the spectator camera.
#include "game/match/vg_SpectatorCamera.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_UtilityHelper.h"

namespace orva::game {

engine::Camera* vg_SpectatorCamera::View() const {
    return GetComponent<engine::Camera>();
}

void vg_SpectatorCamera::OnEnable() {
    vg_GameComponent::OnEnable();
    if (engine::Camera* cam = View()) {
        // Raises the depth to at least kViewDepth but keeps a higher one: 5 becomes 30, while 40
        // stays 40.
        cam->depth = std::max(cam->depth, kViewDepth);
        cam->setEnabled(true);
    }
}

void vg_SpectatorCamera::OnDisable() {
    vg_GameComponent::OnDisable();
    // Only the rendering is switched off; the raised depth stays on the camera for the next time
    // it is enabled.
    if (engine::Camera* cam = View()) cam->setEnabled(false);
}

void vg_SpectatorCamera::OnUpdate() {
    engine::Input& in = engine::Input::Current();
    const float dt = engine::Time::Current().deltaTime();
    // Both angles are kept as running totals, not read back from the transform. An axis value of 1
    // at sensitivity 90 over 0.02 s adds 1.8 degrees. Only the pitch is clamped, so the view can
    // turn round without limit but never tips over backwards.
    rotationX += in.GetAxis("Mouse X") * cameraSensitivity * dt;
    rotationY = std::clamp(rotationY + in.GetAxis("Mouse Y") * cameraSensitivity * dt, -90.0f, 90.0f);
    // Yaw is the outer rotation and pitch the inner one; swapping them would tilt the horizon once
    // the camera has turned.
    transform()->setLocalRotation(engine::Quaternion::AngleAxis(rotationX, engine::Vector3::up()) *
                                  engine::Quaternion::AngleAxis(rotationY, engine::Vector3{-1, 0, 0}));
    using engine::KeyCode;
    // Shift is tested first, so it wins when Control is held too. With the default values the
    // speed is 30 with Shift, 2.5 with Control and 10 otherwise.
    float speed = normalMoveSpeed;
    if (in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift))
        speed *= fastMoveFactor;
    else if (in.GetKey(KeyCode::LeftControl) || in.GetKey(KeyCode::RightControl))
        speed *= slowMoveFactor;
    engine::Transform* t = transform();
    // The rotation is already updated, so movement follows this frame's view. The forward axis
    // includes the pitch: flying forward while looking down also loses height.
    t->setPosition(t->position() + t->forward() * (speed * in.GetAxis("Vertical") * dt));
    t->setPosition(t->position() + t->right() * (speed * in.GetAxis("Horizontal") * dt));
    // Climbing runs along the camera's own up axis and ignores the Shift and Control factors. Q
    // and E held together cancel out.
    if (in.GetKey(KeyCode::Q)) t->setPosition(t->position() + t->up() * (climbSpeed * dt));
    if (in.GetKey(KeyCode::E)) t->setPosition(t->position() - t->up() * (climbSpeed * dt));
    if (in.GetKeyDown(KeyCode::Space)) vg_UtilityHelper::LockCursor(false);
}

void vg_SpectatorCamera::Bind() {
    using S = vg_SpectatorCamera;
    reflect::Register<S>("vg_SpectatorCamera")
        .base<vg_GameComponent>()
        .field("cameraSensitivity", &S::cameraSensitivity)
        .field("climbSpeed", &S::climbSpeed)
        .field("normalMoveSpeed", &S::normalMoveSpeed)
        .field("slowMoveFactor", &S::slowMoveFactor)
        .field("fastMoveFactor", &S::fastMoveFactor)
        .field("rotationX", &S::rotationX)
        .field("rotationY", &S::rotationY);
}

}  // namespace orva::game
