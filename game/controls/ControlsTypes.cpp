#include "game/controls/ControlsTypes.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/UiTypes.h"
#include "game/controls/ControlButton.h"
#include "game/controls/UICustomizer.h"
#include "game/controls/vg_DesktopInput.h"
#include "game/controls/vg_HoldButton.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/controls/vg_TouchPad.h"
#include "game/controls/vg_WeaponMobileSwitcher.h"

namespace orva::game {

void RegisterControlsTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::ui::RegisterUiTypes();  // the controls canvas is made of widgets
    using reflect::Register;
    using H = vg_TouchHelper;
    Register<H>("vg_TouchHelper")
        .base<engine::Component>()
        .field("PushToTalkButton", &H::PushToTalkButton)
        .field("ChatInputObject", &H::ChatInputObject)
        .field("ChatInputField", &H::ChatInputField)
        .method("OnFireClicked", &H::OnFireClicked)
        .method("OnReloadClicked", &H::OnReloadClicked)
        .method("OnCrouchClicked", &H::OnCrouchClicked)
        .method("OnJumpClicked", &H::OnJumpClicked)
        .method("OnKitClicked", &H::OnKitClicked)
        .method("OnPauseClick", &H::OnPauseClick)
        .method("EnableMicro", &H::EnableMicro)
        .method("OnPushToTalkChange", &H::OnPushToTalkChange)
        .method("SetAim", &H::SetAim)
        .method("SetFireDown", &H::SetFireDown)
        .method("OnChat", &H::OnChat);
    Register<vg_TouchBloquer>("vg_TouchBloquer").base<engine::Component>();
    Register<vg_HoldButton::Action>("HoldButtonAction").values({{"Fire", 0}, {"Talk", 1}});
    Register<vg_HoldButton>("vg_HoldButton")
        .base<engine::Component>()
        .field("action", &vg_HoldButton::action);
    Register<vg_TouchPad>("vg_TouchPad").base<engine::Component>();
    Register<vg_Joystick>("vg_Joystick")
        .base<engine::Component>()
        .field("SmoothReturn", &vg_Joystick::SmoothReturn)
        .field("EdgeWidth", &vg_Joystick::EdgeWidth)
        .field("NormalColor", &vg_Joystick::NormalColor)
        .field("PressColor", &vg_Joystick::PressColor)
        .field("Duration", &vg_Joystick::Duration)
        .field("StickRect", &vg_Joystick::StickRect);
    using W = vg_WeaponMobileSwitcher;
    Register<W>("vg_WeaponMobileSwitcher")
        .base<engine::Component>()
        .field("PreviewImage", &W::PreviewImage)
        .method("ChangeWeapon", &W::ChangeWeapon)
        .method("TakeFirst", &W::TakeFirst);
    Register<vg_DesktopInput>("vg_DesktopInput")
        .base<engine::Component>()
        .field("WalkStick", &vg_DesktopInput::WalkStick);
    Register<UIDrag>("UIDrag")
        .base<engine::Component>()
        .field("defaulPos", &UIDrag::defaulPos)
        .method("SaveData", &UIDrag::SaveData)
        .method("LoadUI", &UIDrag::LoadUI)
        .method("ResetUI", &UIDrag::ResetUI);
    Register<UICustomizer>("UICustomizer")
        .base<engine::Component>()
        .field("mobileControl", &UICustomizer::mobileControl)
        .method("ResetData", &UICustomizer::ResetData)
        .method("SaveData", &UICustomizer::SaveData)
        .method("LoadData", &UICustomizer::LoadData);
    Register<ControlButton>("ControlButton").base<engine::Component>();
    Register<ControlsOpener>("ControlsOpener")
        .base<engine::Component>()
        .field("componentsToEnableOrDisable", &ControlsOpener::componentsToEnableOrDisable)
        .field("controlCanvas", &ControlsOpener::controlCanvas)
        .method("Open", &ControlsOpener::Open)
        .method("Close", &ControlsOpener::Close);
}

ORVA_REGISTER {
    RegisterControlsTypes();
}

}  // namespace orva::game
