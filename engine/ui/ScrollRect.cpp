/*
 * Moves a content panel behind a viewport and keeps it from leaving the view. Bounds expresses
 * both rectangles in the viewport's local space, and the clamping and the normalised positions are
 * worked out from that pair. Dragging and the wheel go through MoveContent, which shifts the
 * content and then clamps it. Enabled instances enter themselves in a list kept per world, and
 * ClampScrollRects walks it to correct content whose size or place has changed.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <vector>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

namespace {
struct ScrollRects {
    std::vector<Handle<ScrollRect>> items;
};
}  // namespace

void ScrollRect::OnEnable() {
    world().Static<ScrollRects>().items.push_back(this);
}

void ScrollRect::OnDisable() {
    // Also drops handles that have gone empty, so the list holds no leftovers of destroyed
    // objects.
    std::erase_if(world().Static<ScrollRects>().items,
                  [this](const Handle<ScrollRect>& h) { return !h || h.get() == this; });
}

void ClampScrollRects(World& world) {
    auto& items = world.Static<ScrollRects>().items;
    std::erase_if(items, [](const Handle<ScrollRect>& h) { return !h; });
    // Clamp can invoke onValueChanged, whose listeners may enable or disable scroll views and so
    // change items. The loop therefore walks a copy and tests each handle again.
    auto snapshot = items;
    for (auto& s : snapshot)
        if (s && s->isActiveAndEnabled() && !s->isDragging()) s->Clamp();
}

// Null when no viewport is set and this object's transform is no RectTransform; Bounds then
// reports failure.
RectTransform* ScrollRect::View() const {
    if (auto* v = viewport.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

bool ScrollRect::Bounds(Rect& view, Rect& contentRect) const {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!v || !c) return false;
    view = v->rect();
    Vector2 corners[4];
    c->GetWorldCorners(corners);
    // Two opposite corners are enough for the rectangle. The min and abs below keep its size
    // positive even when the mapping flips an axis.
    Vector3 a = v->InverseTransformPoint({corners[0].x, corners[0].y, 0});
    Vector3 b = v->InverseTransformPoint({corners[2].x, corners[2].y, 0});
    contentRect = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    return true;
}

// Offsets (in viewport space) that bring content back over the view on each axis.
static float Fix(float viewMin, float viewSize, float contentMin, float contentSize) {
    if (contentSize <= viewSize)
        return (viewMin + viewSize) - (contentMin + contentSize);  // pin to top / right
    // With a view of 0 to 100 and content 300 long, content starting at 20 gives -20, and content
    // starting at -250 ends at 50 and gives +50.
    if (contentMin > viewMin) return viewMin - contentMin;
    if (contentMin + contentSize < viewMin + viewSize)
        return (viewMin + viewSize) - (contentMin + contentSize);
    return 0;
}

void ScrollRect::MoveContent(Vector2 d) {
    RectTransform* c = content.get();
    if (!c) return;
    // A switched-off axis ignores the movement, but Clamp still runs.
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    c->setAnchoredPosition(c->anchoredPosition() + d);
    Clamp();
}

void ScrollRect::Clamp() {
    Rect view, cr;
    RectTransform* c = content.get();
    if (!Bounds(view, cr)) return;
    // Taken before the correction, because the last line compares it with the value afterwards.
    float before = verticalNormalizedPosition();
    Vector2 fix{horizontal ? Fix(view.x, view.width, cr.x, cr.width) : 0,
                Fix(view.y, view.height, cr.y, cr.height)};
    // Horizontal content smaller than the view pins to the left rather than the right.
    if (horizontal && cr.width <= view.width) fix.x = view.x - cr.x;
    if (fix.x != 0 || fix.y != 0) {
        // The viewport and the content's parent usually share a scale; convert through world space.
        Vector3 w0 = View()->TransformPoint({0, 0, 0}), w1 = View()->TransformPoint({fix.x, fix.y, 0});
        Transform* p = c->parent();
        Vector3 l0 = p ? p->InverseTransformPoint(w0) : w0, l1 = p ? p->InverseTransformPoint(w1) : w1;
        c->setAnchoredPosition(c->anchoredPosition() + Vector2{l1.x - l0.x, l1.y - l0.y});
    }
    if (verticalNormalizedPosition() != before) onValueChanged.Invoke(verticalNormalizedPosition());
}

float ScrollRect::verticalNormalizedPosition() const {
    Rect view, cr;
    // Content no taller than the view cannot scroll and counts as being at the top; the test also
    // keeps the divisor below above zero.
    if (!Bounds(view, cr) || cr.height <= view.height) return 1;
    return std::clamp((view.y - cr.y) / (cr.height - view.height), 0.0f, 1.0f);
}

void ScrollRect::setVerticalNormalizedPosition(float v) {
    Rect view, cr;
    if (!Bounds(view, cr) || cr.height <= view.height) return;
    // Inverts the getter: with a view of 0 to 100 and content 300 high, 0.25 wants the content to
    // start at 0 - 0.25 * 200 = -50.
    float wantMin = view.y - std::clamp(v, 0.0f, 1.0f) * (cr.height - view.height);
    RectTransform* c = content.get();
    c->setAnchoredPosition(c->anchoredPosition() + Vector2{0, wantMin - cr.y});
    onValueChanged.Invoke(verticalNormalizedPosition());
}

float ScrollRect::horizontalNormalizedPosition() const {
    Rect view, cr;
    if (!Bounds(view, cr) || cr.width <= view.width) return 0;
    return std::clamp((view.x - cr.x) / (cr.width - view.width), 0.0f, 1.0f);
}

void ScrollRect::setHorizontalNormalizedPosition(float v) {
    Rect view, cr;
    if (!Bounds(view, cr) || cr.width <= view.width) return;
    float wantMin = view.x - std::clamp(v, 0.0f, 1.0f) * (cr.width - view.width);
    RectTransform* c = content.get();
    c->setAnchoredPosition(c->anchoredPosition() + Vector2{wantMin - cr.x, 0});
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    // Drags by other buttons leave the flag unset, so OnDrag ignores them.
    if (e.button == 0) dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || !content) return;
    // Pointer movement is divided by the parent's scale to get the units of the anchored position:
    // 30 at scale 1.5 moves the content by 20. A zero scale gives no movement instead of a
    // division by zero.
    Vector3 s = content->parent() ? content->parent()->lossyScale() : Vector3::one();
    MoveContent({s.x != 0 ? e.delta.x / s.x : 0, s.y != 0 ? e.delta.y / s.y : 0});
}

void ScrollRect::OnScroll(PointerEventData& e) {
    // Wheel up shows what is above: the content moves down.
    MoveContent({-e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity});
}

void ScrollRect::Bind() {
    reflect::Register<ScrollRect>("ScrollRect")
        .base<Component>()
        .field("content", &ScrollRect::content)
        .field("viewport", &ScrollRect::viewport)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .field("onValueChanged", &ScrollRect::onValueChanged);
}

}  // namespace orva::engine::ui
