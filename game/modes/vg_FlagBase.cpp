/*
 * Registers the flag base type and finds the object's network view, searching again until one is
 * found.
 */
#include "game/modes/vg_FlagBase.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_FlagBase::Bind() {
    reflect::Register<vg_FlagBase>("vg_FlagBase").base<vg_GameComponent>();
}

net::NetworkView* vg_FlagBase::FlagView() {
    if (!view_) view_ = GetNetworkView(gameObject());
    return view_.get();
}

}  // namespace orva::game
