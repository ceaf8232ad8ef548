/*
 * Turns look pad movement into two accumulated rotations, yaw for the character and pitch for the
 * camera. Init seeds both targets and must run before LookRotation, which adds each movement to
 * the targets and writes them over the transforms' local rotations. The stored preferences are
 * read again on every LookRotation, so a changed setting takes effect without another Init.
 */
#include "game/player/MouseLook.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/reflect/Registry.h"
#include "game/controls/vg_TouchPad.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

LookSettings LookSettings::FromPrefs() {
    LookSettings s;
    if (vg_GameData* data = vg_GameData::Instance()) {
        s.m_sensitive = data->DefaultSettings.DefaultSensitivity;
        s.SensitivityAim = data->DefaultSettings.DefaultSensitivityAim;
    }
    // The configuration's value is passed as the fallback, so a stored preference wins over it,
    // and the struct's 5 and 2 remain only when there is neither game data nor a preference.
    s.m_sensitive = Prefs::GetFloat(PropertiesKeys::Sensitivity, s.m_sensitive);
    s.SensitivityAim = Prefs::GetFloat(PropertiesKeys::SensitivityAim, s.SensitivityAim);
    s.imv = PropertiesKeys::GetBoolPrefs(PropertiesKeys::InvertMouseVertical, false);
    s.imh = PropertiesKeys::GetBoolPrefs(PropertiesKeys::InvertMouseHorizontal, false);
    return s;
}

void MouseLook::Init(engine::Transform* character, engine::Transform* camera) {
    if (character) m_CharacterTargetRot = character->localRotation();
    if (camera) m_CameraTargetRot = camera->localRotation();
    XSensitivity = YSensitivity = LookSettings::FromPrefs().m_sensitive;
}

void MouseLook::UpdateSensitivity() {
    LookSettings s = LookSettings::FromPrefs();
    // With no callback, or an empty answer because no weapon is held, both sensitivities keep
    // their last values.
    if (GunAimed) {
        if (std::optional<bool> aimed = GunAimed())
            XSensitivity = YSensitivity = *aimed ? s.SensitivityAim : s.m_sensitive;
    }
    InvertHorizontal = s.imh;
    InvertVertical = s.imv;
}

void MouseLook::LookRotation(engine::Transform* character, engine::Transform* camera, engine::Transform*) {
    UpdateSensitivity();
    vg_TouchPad* pad = vg_TouchPad::Instance();
    if (!pad) return;
    engine::Vector2 d = pad->GetInput(XSensitivity);
    float yaw = InvertHorizontal ? -d.x : d.x;
    float pitch = InvertVertical ? d.y : -d.y;
    m_CharacterTargetRot *= engine::Quaternion::Euler(0, yaw, 0);
    m_CameraTargetRot *= engine::Quaternion::Euler(pitch, 0, 0);
    // Clamping the stored target, not just the written rotation, keeps movement past the limit
    // from piling up, so turning back responds at once.
    if (clampVerticalRotation) m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot);
    if (character) character->setLocalRotation(m_CharacterTargetRot);
    if (camera) camera->setLocalRotation(m_CameraTargetRot);
}

// For a pure X rotation, x / w is the tangent of half the angle, hence the factors 2 and 0.5. With
// the default limits, a pitch of 100 degrees gives tan 50, is clamped to 90, and x becomes tan 45
// = 1; normalizing yields x = w = 0.707.
engine::Quaternion MouseLook::ClampRotationAroundXAxis(engine::Quaternion q) const {
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1;
    float angle = 2 * engine::Mathf::Rad2Deg * std::atan(q.x);
    angle = engine::Mathf::Clamp(angle, MinimumX, MaximumX);
    q.x = std::tan(0.5f * engine::Mathf::Deg2Rad * angle);
    // The engine's rotations are unit quaternions.
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

void MouseLook::Bind() {
    reflect::Register<MouseLook>("MouseLook")
        .field("XSensitivity", &MouseLook::XSensitivity)
        .field("YSensitivity", &MouseLook::YSensitivity)
        .field("clampVerticalRotation", &MouseLook::clampVerticalRotation)
        .field("MinimumX", &MouseLook::MinimumX)
        .field("MaximumX", &MouseLook::MaximumX)
        .field("smooth", &MouseLook::smooth)
        .field("smoothTime", &MouseLook::smoothTime);
}

}  // namespace orva::game
