#include "game/hud/vg_UCrosshairInfo.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace orva::game {

// The graphics keep white as their own colour and carry the designed one as the renderer tint, so a
// cross-fade starts from what the designer chose.
void vg_UCrosshairInfo::Awake() {
    m_Graphics.clear();
    defaultsColors.clear();
    for (engine::ui::Graphic* g : gameObject()->GetComponentsInChildren<engine::ui::Graphic>(true)) {
        m_Graphics.push_back(g);
        defaultsColors.push_back(g->color);
        g->color = engine::Color::white();
        g->setRendererColor(defaultsColors.back());
    }
}

void vg_UCrosshairInfo::SetColor(engine::Color c, float speed) {
    for (auto& g : m_Graphics)
        if (g) g->CrossFadeColor(c, speed, true, true);
}

void vg_UCrosshairInfo::SetDefaultColors(float speed) {
    for (size_t i = 0; i < m_Graphics.size() && i < defaultsColors.size(); ++i)
        if (m_Graphics[i]) m_Graphics[i]->CrossFadeColor(defaultsColors[i], speed, true, true);
}

void vg_UCrosshairInfo::Bind() {
    using I = vg_UCrosshairInfo;
    reflect::Register<I>("vg_UCrosshairInfo")
        .base<engine::Component>()
        .field("isStatic", &I::isStatic)
        .field("NormalScaleAmount", &I::NormalScaleAmount)
        .field("OnFireScaleAmount", &I::OnFireScaleAmount)
        .field("OnAimScaleAmount", &I::OnAimScaleAmount)
        .method("SetDefaultColors", &I::SetDefaultColors);
}

}  // namespace orva::game
