// vg_SettingsPanel.h -- the in-room settings panel: each time it opens, its controls show the stored
// settings (without firing their change handlers, which store and apply what the player changes).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Toggle.h"

namespace orva::engine::ui {
class Slider;
class Toggle;
class Dropdown;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_SettingsPanel : public engine::Component {
  public:
    static void Bind();

    engine::Handle<engine::ui::Dropdown> QualityDropdown;
    engine::Handle<engine::ui::Slider> VolumeSlider, EffectsVolumeSlider, SensitivitySlider, AimSensitivitySlider, WeaponFovSlider;
    engine::Handle<engine::ui::Toggle> FrameRateToggle, MotionBlurToggle, MuteVoiceToggle, PushToTalkToggle;

    void OnEnable() override;
    // Puts the stored values on the controls.
    void LoadSettings();
};

}  // namespace orva::game
