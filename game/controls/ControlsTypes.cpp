/*
 * Registers the control components through their own Bind methods, once per process, so that they
 * can be found by name.
 */
#include "game/controls/ControlsTypes.h"

#include "engine/reflect/Registry.h"
#include "game/controls/ControlButton.h"
#include "game/controls/ControlsOpener.h"
#include "game/controls/UICustomizer.h"
#include "game/controls/UIDrag.h"
#include "game/controls/vg_DesktopInput.h"
#include "game/controls/vg_HoldButton.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchBloquer.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/controls/vg_TouchPad.h"
#include "game/controls/vg_WeaponMobileSwitcher.h"

namespace orva::game {

void RegisterControlsTypes() {
    // The flag is set before the registrations, so a repeated call returns at once and no type is
    // registered twice.
    static bool done = false;
    if (done) return;
    done = true;
    vg_TouchHelper::Bind();
    vg_TouchBloquer::Bind();
    // vg_HoldButton::Bind exposes a field of this enum type; the numbers here must match the
    // enumerators in its header.
    reflect::Register<vg_HoldButton::Action>("HoldButtonAction").values({{"Fire", 0}, {"Talk", 1}});
    vg_HoldButton::Bind();
    vg_TouchPad::Bind();
    vg_Joystick::Bind();
    vg_WeaponMobileSwitcher::Bind();
    vg_DesktopInput::Bind();
    UIDrag::Bind();
    UICustomizer::Bind();
    ControlButton::Bind();
    ControlsOpener::Bind();
}

}  // namespace orva::game
