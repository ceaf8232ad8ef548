/*
 * Fills the controls of the settings panel from the stored preferences whenever the panel is
 * enabled. Data runs one way here: LoadSettings reads each value from Prefs, falls back on a
 * default where nothing is stored, and sets the control silently. Nothing is written back, so
 * opening the panel leaves the stored settings as they were.
 */
#include "game/match/vg_SettingsPanel.h"

#include "engine/input/Display.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

using K = PropertiesKeys;

void vg_SettingsPanel::Bind() {
    using P = vg_SettingsPanel;
    // Each string repeats its member's name but is not tied to it by the language, so a rename has
    // to change both.
    reflect::Register<P>("vg_SettingsPanel")
        .base<engine::Component>()
        .field("QualityDropdown", &P::QualityDropdown)
        .field("VolumeSlider", &P::VolumeSlider)
        .field("EffectsVolumeSlider", &P::EffectsVolumeSlider)
        .field("SensitivitySlider", &P::SensitivitySlider)
        .field("AimSensitivitySlider", &P::AimSensitivitySlider)
        .field("WeaponFovSlider", &P::WeaponFovSlider)
        .field("FrameRateToggle", &P::FrameRateToggle)
        .field("MotionBlurToggle", &P::MotionBlurToggle)
        .field("MuteVoiceToggle", &P::MuteVoiceToggle)
        .field("PushToTalkToggle", &P::PushToTalkToggle)
        .method("LoadSettings", &P::LoadSettings);
}

void vg_SettingsPanel::OnEnable() {
    LoadSettings();
}

void vg_SettingsPanel::LoadSettings() {
    const vg_GameData* data = vg_GameData::Instance();
    // A copy, so the code below needs no null checks: without game data the defaults are those of
    // a default-constructed DefaultSettingsData.
    const DefaultSettingsData def = data ? data->DefaultSettings : DefaultSettingsData{};
    if (auto* d = QualityDropdown.get()) {
        // The quality names are added only while the list is empty, so opening the panel again
        // adds no duplicates. This comes before the value is set, because the value is an index
        // into these entries.
        if (d->options.empty())
            for (const std::string& name : engine::Display::Of(world()).qualityNames())
                d->options.push_back({name, ""});
        d->SetValueWithoutNotify(Prefs::GetInt(K::Quality, def.DefaultQualityLevel));
    }
    // Panels may leave a control unassigned; an empty handle is skipped.
    auto slider = [](const engine::Handle<engine::ui::Slider>& h, float value) {
        if (auto* s = h.get()) s->SetValueWithoutNotify(value);
    };
    slider(VolumeSlider, Prefs::GetFloat(K::Volume, def.DefaultVolume));
    // Effects volume takes its fallback from here and not from the game data: 1.0 until the player
    // has stored another value.
    slider(EffectsVolumeSlider, Prefs::GetFloat(K::EffectsVolume, 1.0f));
    slider(SensitivitySlider, Prefs::GetFloat(K::Sensitivity, def.DefaultSensitivity));
    slider(AimSensitivitySlider, Prefs::GetFloat(K::SensitivityAim, def.DefaultSensitivityAim));
    slider(WeaponFovSlider, Prefs::GetFloat(K::WeaponFov, static_cast<float>(def.DefaultWeaponFoV)));
    auto toggle = [](const engine::Handle<engine::ui::Toggle>& h, bool on) {
        if (auto* t = h.get()) t->SetIsOnWithoutNotify(on);
    };
    toggle(FrameRateToggle, K::GetBoolPrefs(K::FrameRate, def.DefaultShowFrameRate));
    toggle(MotionBlurToggle, K::GetBoolPrefs(K::MotionBlur, def.DefaultMotionBlur));
    // The two voice settings also have fixed fallbacks: both are off until stored otherwise.
    toggle(MuteVoiceToggle, K::GetBoolPrefs(K::MuteVoiceChat, false));
    toggle(PushToTalkToggle, K::GetBoolPrefs(K::PushToTalk, false));
}

}  // namespace orva::game
