#include "game/controls/vg_HoldButton.h"

#include "game/controls/vg_TouchHelper.h"

namespace orva::game {

void vg_HoldButton::OnPointerDown(engine::ui::PointerEventData&) {
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    if (!h) return;
    if (action == Action::Talk) {
        h->EnableMicro(true);
        return;
    }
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

}  // namespace orva::game
