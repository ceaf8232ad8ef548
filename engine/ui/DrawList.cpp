/*
 * Flattens the widget trees of the active root canvases into one list in drawing order. Walk
 * visits each object before its children and hands the mask rectangle and the root's sorting order
 * down as it goes, so a nested canvas does not bring in its own order.
 */
#include "engine/ui/DrawList.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

namespace {

// Takes the extremes of all four corners, so a rotated rectangle yields its larger upright
// bounding box.
Rect ScreenBounds(const RectTransform* rt) {
    Vector2 c[4];
    rt->GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// No value means unmasked, which differs from an empty rectangle. Spans 0 to 100 and 150 to 250 do
// not meet: x0 is 150, x1 is 100, and the width is clamped from -50 to 0.
std::optional<Rect> Intersect(std::optional<Rect> a, Rect b) {
    if (!a) return b;
    float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    float x1 = std::min(a->x + a->width, b.x + b.width), y1 = std::min(a->y + a->height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The clip is passed by value, so a mask narrows it for its own subtree and leaves siblings
// untouched.
void Walk(Transform* t, std::optional<Rect> clip, int order, std::vector<UiDrawItem>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // A disabled canvas hides its whole subtree, not just its own graphics.
    if (auto* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
    auto* rt = dynamic_cast<RectTransform*>(t);
    // Done before the component loop, so a mask also clips graphics on its own object.
    if (auto* m = go->GetComponent<RectMask2D>(); m && m->enabled() && rt)
        clip = Intersect(clip, ScreenBounds(rt));
    for (size_t i = 0; i < go->componentCount(); ++i) {
        auto* g = dynamic_cast<Graphic*>(go->componentAt(i));
        if (!g || !g->isActiveAndEnabled() || !rt) continue;
        UiDrawItem item;
        item.graphic = g;
        item.image = dynamic_cast<const Image*>(g);
        item.text = dynamic_cast<const Text*>(g);
        rt->GetWorldCorners(item.corners);
        item.color = g->displayColor();
        item.clip = clip;
        item.canvasSortingOrder = order;
        if (item.color.a <= 0) continue;
        if (clip && (clip->width <= 0 || clip->height <= 0)) continue;
        out.push_back(item);
    }
    for (Transform* c : t->children()) Walk(c, clip, order, out);
}

}  // namespace

std::vector<UiDrawItem> CollectDrawList(World& world) {
    std::vector<UiDrawItem> out;
    for (Canvas* c : ActiveRootCanvases(world)) {
        if (c->renderMode == RenderMode::WorldSpace) continue;
        Walk(c->transform(), std::nullopt, c->sortingOrder, out);
    }
    return out;
}

}  // namespace orva::engine::ui
