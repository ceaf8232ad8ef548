#include "game/hud/vg_ClampIcon.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_ClampIcon::Bind() {
    using C = vg_ClampIcon;
    reflect::Register<C>("vg_ClampIcon")
        .base<vg_GameComponent>()
        .field("Icon", &C::Icon)
        .field("Size", &C::Size)
        .method("Hide", &C::Hide);
}

void vg_ClampIcon::SetTempIcon(const std::string& icon, float seconds, float size) {
    Icon = icon;
    Size = size;
    Visible = true;
    // A pooled icon taken back early starts its time again.
    CancelInvoke("Hide");
    Invoke("Hide", std::max(seconds, 0.0f));
}

void vg_ClampIcon::Hide() {
    Visible = false;
    gameObject()->SetActive(false);
}

}  // namespace orva::game
