// vg_PlayerCamera.cpp -- switches the first-person camera on for the local character.
#include "game/player/vg_PlayerCamera.h"

#include "engine/reflect/Registry.h"
#include "net/client/NetworkView.h"

namespace orva::game {

// A networked copy learns its owner after it is created, so ownership is read on the tick rather than
// once at creation; the work stops after the first local tick.
void vg_PlayerCamera::OnUpdate() {
    if (applied_ || !View) return;
    net::NetworkView* view = networkView();
    if (view && !view->isMine()) return;
    View->depth = LocalDepth;
    View->setEnabled(true);
    applied_ = true;
}

void vg_PlayerCamera::Bind() {
    reflect::Register<vg_PlayerCamera>("vg_PlayerCamera")
        .base<vg_GameComponent>()
        .field("View", &vg_PlayerCamera::View)
        .field("LocalDepth", &vg_PlayerCamera::LocalDepth);
}

}  // namespace orva::game
