#include "game/hud/vg_ClampIcon.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"

namespace orva::game {
namespace {
constexpr float kAboveMetres = 1.0f;
}  // namespace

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
    view_.Hide();
    gameObject()->SetActive(false);
}

void vg_ClampIcon::OnDisable() {
    vg_GameComponent::OnDisable();
    view_.Hide();
}

void vg_ClampIcon::OnDestroy() {
    vg_GameComponent::OnDestroy();
    view_.Destroy();
}

void vg_ClampIcon::OnLateUpdate() {
    if (!Visible || Icon.empty()) return view_.Hide();
    // A little above the ground where it fell, so the body does not hide it.
    view_.Follow(world(), "ClampIcon", {Icon, engine::Color::white(), Size},
                 transform()->position() + engine::Vector3{0, kAboveMetres, 0});
}

}  // namespace orva::game
