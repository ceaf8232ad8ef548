// MouseLook.h -- turns the body (yaw) and the head pivot (pitch) from the look pad.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"

namespace orva::game {

// The player's look settings, as the settings screens store them.
struct LookSettings {
    float m_sensitive = 5.0f;
    float SensitivityAim = 2.0f;
    bool imv = false;  // invert vertical
    bool imh = false;  // invert horizontal
    // Reads the preference keys, with the configuration's defaults for missing values.
    static LookSettings FromPrefs();
};

struct MouseLook {
    static void Bind();
    float XSensitivity = 2;
    float YSensitivity = 2;
    bool clampVerticalRotation = true;
    float MinimumX = -90;
    float MaximumX = 90;
    bool smooth = false;
    float smoothTime = 5;
    bool InvertVertical = false;
    bool InvertHorizontal = false;
    engine::Quaternion m_CharacterTargetRot;
    engine::Quaternion m_CameraTargetRot;
    // Whether the weapon in hand is aimed; empty while no weapon is held. The weapon inventory sets it.
    std::function<std::optional<bool>()> GunAimed;

    void Init(engine::Transform* character, engine::Transform* camera);
    // The ladder argument only matters to the mouse path; the touch path ignores it.
    void LookRotation(engine::Transform* character, engine::Transform* camera,
                      engine::Transform* ladder = nullptr);
    engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q) const;

  private:
    void UpdateSensitivity();
};

}  // namespace orva::game
