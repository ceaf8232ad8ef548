/*
 * Keeps a list of a world's enabled canvases and scales the root ones to the screen. OnEnable and
 * OnDisable maintain the list, and ActiveRootCanvases filters and sorts it for drawing. Whether a
 * canvas is a root is worked out by walking its parents on each call, so enabling or disabling an
 * ancestor canvas changes the answer at once.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/UiTypes.h"

namespace orva::engine::ui {

namespace {
struct CanvasList {
    std::vector<Handle<Canvas>> items;
};
}  // namespace

RectTransform* Canvas::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

// Has no early exit: each enabled canvas found higher up replaces the last, so the outermost one
// wins, or this canvas when there is none.
Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
    return const_cast<Canvas*>(root);
}

void Canvas::FitToScreen(int width, int height) {
    RectTransform* rt = rectTransform();
    if (!rt || !isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
    float s = constantScaleFactor;
    if (scaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 &&
        referenceResolution.y > 0) {
        float lw = std::log2(width / referenceResolution.x);
        float lh = std::log2(height / referenceResolution.y);
        float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
        // Blending logarithms lets opposite ratios cancel: a 1600 by 300 screen against 800 by 600
        // gives lw 1 and lh -1, so a match of 0.5 yields a scale of 1.
        s = std::pow(2.0f, lw + (lh - lw) * m);
    }
    // Written as a negation so that NaN is caught too, which a zero screen width can produce
    // through log2; s is a divisor just below.
    if (!(s > 1e-4f)) s = 1e-4f;
    scaleFactor_ = s;
    Vector2 size{width / s, height / s};
    // The size delta stands for the whole size only while both anchors coincide, so stretched
    // anchors are collapsed first.
    if (rt->anchorMin() != rt->anchorMax()) rt->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->setPivot({0.5f, 0.5f});
    rt->setSizeDelta(size);
    // The pivot is central, so the position is half the screen: 1600 by 1200 at scale 2 gives an
    // 800 by 600 rectangle centred on (800, 600).
    Vector3 pos{width / 2.0f, height / 2.0f, 0};
    Vector3 scale{s, s, 1};
    if (rt->localPosition() != pos) rt->setLocalPosition(pos);
    if (rt->localScale() != scale) rt->setLocalScale(scale);
    if (rt->localRotation() != Quaternion::identity()) rt->setLocalRotation(Quaternion::identity());
}

void Canvas::OnEnable() {
    auto& list = world().Static<CanvasList>().items;
    list.push_back(this);
}

void Canvas::OnDisable() {
    auto& list = world().Static<CanvasList>().items;
    std::erase_if(list, [this](const Handle<Canvas>& h) { return !h || h.get() == this; });
}

std::vector<Canvas*> ActiveRootCanvases(World& world) {
    auto& list = world.Static<CanvasList>().items;
    // The loop below dereferences each handle, so dead ones must go first.
    std::erase_if(list, [](const Handle<Canvas>& h) { return !h; });
    std::vector<Canvas*> out;
    const bool touch = Input::Of(world).touchScreen();
    for (auto& h : list)
        if (h->isActiveAndEnabled() && h->isRootCanvas() && (touch || !h->touchOnly)) out.push_back(h.get());
    // Stability keeps canvases of equal sorting order in the order they were enabled; one that is
    // re-enabled joins at the back.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

GameObject* CreateUiObject(World& world, std::string name, Transform* parent) {
    GameObject* go = world.CreateGameObject(std::move(name), std::make_unique<RectTransform>(), parent);
    static_cast<RectTransform*>(go->transform())->Sync();
    return go;
}

void Canvas::Bind() {
    reflect::Register<Canvas>("Canvas")
        .base<Component>()
        .field("renderMode", &Canvas::renderMode)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("scaleMode", &Canvas::scaleMode)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("constantScaleFactor", &Canvas::constantScaleFactor)
        .field("touchOnly", &Canvas::touchOnly);
}

}  // namespace orva::engine::ui
