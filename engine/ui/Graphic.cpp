/*
 * Keeps a renderer tint for each graphic and animates it over time. CrossFadeColor records a fade
 * and puts the graphic on a per-world list; StepGraphicFades advances that list once per call and
 * drops entries that have finished or been destroyed. displayColor combines the widget's own color
 * with the tint and the group alpha, so fades leave color itself unchanged.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiTypes.h"

namespace orva::engine::ui {

namespace {
struct FadingGraphics {
    std::vector<Handle<Graphic>> items;
};
}  // namespace

Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return c;
    return nullptr;
}

void Graphic::setRendererColor(Color c) {
    // Stops a running fade, which would otherwise overwrite the new tint on its next step.
    fade_.active = false;
    rendererColor_ = c;
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    if (!useRGB && !useAlpha) return;
    Color to = rendererColor_;
    if (useRGB) to.r = target.r, to.g = target.g, to.b = target.b;
    if (useAlpha) to.a = target.a;
    if (duration <= 0) {
        setRendererColor(to);
        return;
    }
    bool wasActive = fade_.active;
    // Starts from the tint reached so far, so redirecting a fade midway causes no jump.
    fade_ = {true, rendererColor_, to, 0, duration, ignoreTimeScale};
    if (!wasActive) world().Static<FadingGraphics>().items.push_back(this);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // The black is ignored because useRGB is false.
    CrossFadeColor(Color(0, 0, 0, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::StepFade(float scaledDt, float unscaledDt) {
    if (!fade_.active) return;
    fade_.elapsed += fade_.ignoreTimeScale ? unscaledDt : scaledDt;
    // CrossFadeColor admits only positive durations here, so the division is sound. An overshoot
    // such as 0.3 of 0.25 seconds is held at 1 and lands exactly on the target.
    float t = std::min(1.0f, fade_.elapsed / fade_.duration);
    rendererColor_ = Color::Lerp(fade_.from, fade_.to, t);
    if (t >= 1) fade_.active = false;
}

Color Graphic::displayColor() const {
    Color c = color;
    c.r *= rendererColor_.r, c.g *= rendererColor_.g, c.b *= rendererColor_.b;
    c.a *= rendererColor_.a * GroupStateOf(gameObject()).alpha;
    return c;
}

void StepGraphicFades(World& world) {
    auto& items = world.Static<FadingGraphics>().items;
    float dt = world.time().deltaTime(), udt = world.time().unscaledDeltaTime();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]) items[i]->StepFade(dt, udt);
    std::erase_if(items, [](const Handle<Graphic>& g) { return !g || !g->isFading(); });
}

void Graphic::Bind() {
    reflect::Register<Graphic>("Graphic")
        .base<Component>()
        .field("color", &Graphic::color)
        .field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace orva::engine::ui
