/*
 * Turns the press and release of one on-screen button into paired calls on the world's
 * vg_TouchHelper. The action field picks the pair: microphone on and off, or fire held and
 * released. Without a helper both are ignored.
 */
#include "game/controls/vg_HoldButton.h"

#include "engine/reflect/Registry.h"
#include "game/controls/vg_TouchHelper.h"

namespace orva::game {

void vg_HoldButton::OnPointerDown(engine::ui::PointerEventData&) {
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    if (!h) return;
    if (action == Action::Talk) {
        h->EnableMicro(true);
        return;
    }
    // The held state is set before the click event is raised, in the same order as for the mouse
    // button in vg_DesktopInput.
    h->SetFireDown(true);
    h->OnFireClicked();
}

void vg_HoldButton::OnPointerUp(engine::ui::PointerEventData&) {
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    if (!h) return;
    if (action == Action::Talk)
        h->EnableMicro(false);
    else
        h->SetFireDown(false);
}

void vg_HoldButton::Bind() {
    reflect::Register<vg_HoldButton>("vg_HoldButton")
        .base<engine::Component>()
        .field("action", &vg_HoldButton::action);
}

}  // namespace orva::game
