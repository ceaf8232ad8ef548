/*
 * Turns each frame's touches and mouse state into handler calls on UI objects. Process fits and
 * lays out the canvases, then feeds both kinds of pointer through Press, Move and Release, which
 * share one PointerState per pointer id in pointers_. Press stores the objects that later steps
 * notify, so a pointer stays tied to what it went down on. Released states stay in the map until
 * the next Process, so queries can still answer for them. Of has to run for a world before input
 * is routed, because it sets world_ and installs the systems.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRegistry.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTypes.h"

namespace orva::engine::ui {

namespace {

constexpr double kDoubleClickSeconds = 0.3;

// Calls f on every active component of go that implements I (a button and a touch blocker on one
// object both hear the press). Handles guard against components destroyed by an earlier call.
template <class I, class F>
void SendAll(GameObject* go, F&& f) {
    if (!go || !go->activeInHierarchy()) return;
    // Targets are gathered before the first call, so a handler that adds or removes components
    // cannot disturb the index loop. A component added meanwhile is not called, and one disabled
    // meanwhile is skipped by the second check.
    std::vector<Handle<Component>> targets;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (c && c->isActiveAndEnabled() && dynamic_cast<I*>(c)) targets.emplace_back(c);
    }
    for (auto& h : targets)
        if (h && h->isActiveAndEnabled()) f(*dynamic_cast<I*>(h.get()));
}

// Appends a parent before its children and siblings in order, so later entries lie over earlier
// ones. RaycastAll depends on this order when it reads the list backwards.
void CollectGraphics(Transform* t, std::vector<Graphic*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // A switched-off canvas hides (and so stops pointers at) nothing below it.
    if (auto* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        auto* g = dynamic_cast<Graphic*>(go->componentAt(i));
        if (g && g->isActiveAndEnabled()) out.push_back(g);
    }
    for (Transform* c : t->children()) CollectGraphics(c, out);
}

// Walks from the graphic itself up to the root, and one enabled mask that misses the point is
// enough to reject it. A mask on an object without a RectTransform clips nothing.
bool InsideMasks(const Graphic* g, Vector2 p) {
    for (Transform* t = g->transform(); t; t = t->parent()) {
        auto* m = t->gameObject()->GetComponent<RectMask2D>();
        if (!m || !m->enabled()) continue;
        auto* rt = dynamic_cast<RectTransform*>(t);
        if (rt && !rt->ContainsScreenPoint(p)) return false;
    }
    return true;
}

}  // namespace

EventSystem& EventSystem::Of(World& world) {
    EventSystem& es = world.Static<EventSystem>();
    // The systems are added once per world; without this flag every call to Of would add them
    // again and input would be routed several times a frame.
    if (!es.installed_) {
        es.installed_ = true;
        es.world_ = &world;
        Input::Of(world);
        world.AddSystem(
            Phase::Input, [](World& w) { w.Static<EventSystem>().Process(); }, 0);
        // Canvases are laid out here as well as in Process, so changes made between the two phases
        // are picked up in the same frame.
        world.AddSystem(
            Phase::LateUpdate,
            [](World& w) {
                UpdateSelectableTints(w);
                StepGraphicFades(w);
                UpdateCanvases(w);
            },
            900);
    }
    return es;
}

EventSystem& EventSystem::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("EventSystem::Current");
    return Of(*w);
}

void UpdateCanvases(World& world) {
    Display& d = Display::Of(world);
    // Root canvases take the screen size first because the layouts below them depend on it, and
    // scroll positions are clamped last, against the finished layout.
    for (Canvas* c : ActiveRootCanvases(world)) c->FitToScreen(d.screenWidth(), d.screenHeight());
    RebuildAllLayouts(world);
    ClampScrollRects(world);
}

// ---- hit testing ----

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 p) const {
    std::vector<Graphic*> hits;
    auto canvases = ActiveRootCanvases(*world_);
    // Both loops run backwards to give topmost first. With canvases A and B holding a1, a2 and b1,
    // the result is b1, a2, a1.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        if ((*it)->renderMode == RenderMode::WorldSpace) continue;
        std::vector<Graphic*> drawn;
        CollectGraphics((*it)->transform(), drawn);
        for (auto g = drawn.rbegin(); g != drawn.rend(); ++g) {
            Graphic* gr = *g;
            if (!gr->raycastTarget) continue;
            RectTransform* rt = gr->rectTransform();
            if (!rt || !rt->ContainsScreenPoint(p) || !InsideMasks(gr, p)) continue;
            // A group that does not block raycasts lets the pointer through to whatever lies
            // beneath, so the search goes on.
            if (!GroupStateOf(gr->gameObject()).blocksRaycasts) continue;
            hits.push_back(gr);
        }
    }
    return hits;
}

Graphic* EventSystem::RaycastTop(Vector2 p) const {
    auto hits = RaycastAll(p);
    return hits.empty() ? nullptr : hits.front();
}

GameObject* EventSystem::HitObject(Vector2 p) const {
    Graphic* g = RaycastTop(p);
    return g ? g->gameObject() : nullptr;
}

// ---- selection ----

void EventSystem::SetSelected(GameObject* go) {
    if (selected_.get() == go) return;
    // The selection changes before any handler runs, so OnDeselect already sees the new one. If an
    // OnDeselect handler selects something else, that nested call has done its own notifying and
    // the OnSelect for go is dropped. Passing null only deselects.
    Handle<GameObject> old = selected_;
    selected_ = go;
    SendAll<IDeselectHandler>(old.get(), [](IDeselectHandler& h) { h.OnDeselect(); });
    if (selected_.get() == go) SendAll<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

// ---- routing ----

void EventSystem::Process() {
    if (!world_) return;
    // States released last frame were kept so that frame could still ask about them.
    std::erase_if(pointers_, [](const auto& kv) { return !kv.second.down; });
    // Hit tests read the widgets' rectangles, so layout has to be current before any pointer is
    // routed.
    UpdateCanvases(*world_);
    Input& in = Input::Of(*world_);
    RouteTouches(in);
    // While the input turns the mouse into touches, routing it here too would deliver each press
    // twice.
    if (routeMouse && !in.simulateTouchWithMouse()) RouteMouse(in);
    if (GameObject* sel = selected_.get()) {
        // A selected object that went inactive is dropped. SendAll skips inactive objects, so its
        // own OnDeselect is not called.
        if (!sel->activeInHierarchy())
            SetSelected(nullptr);
        else
            SendAll<IUpdateSelectedHandler>(sel, [](IUpdateSelectedHandler& h) { h.OnUpdateSelected(); });
    }
}

void EventSystem::RouteTouches(Input& in) {
    // A copy, so handlers that affect the input's touch list cannot invalidate this loop.
    std::vector<Touch> touches(in.touches().begin(), in.touches().end());
    for (const Touch& t : touches) {
        auto it = pointers_.find(t.fingerId);
        if (t.phase == TouchPhase::Began) {
            // A new touch reusing an id that is still down first cancels the old press, which then
            // gets its up and end-drag calls but no click.
            if (it != pointers_.end() && it->second.down) Release(it->second, it->second.data.position, true);
            PointerState& s = pointers_[t.fingerId];
            s = PointerState{};
            s.data.pointerId = t.fingerId;
            s.data.isTouch = true;
            s.data.phase = t.phase;
            Press(s, t.position);
            continue;
        }
        // Touches whose beginning was not routed here are ignored until they begin anew.
        if (it == pointers_.end() || !it->second.down) continue;
        PointerState& s = it->second;
        s.data.phase = t.phase;
        if (t.phase == TouchPhase::Moved) Move(s, t.position, t.deltaPosition);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
            Release(s, t.position, t.phase == TouchPhase::Canceled);
    }
    // A finger that vanished without an end (focus loss) is cancelled.
    for (auto& [id, s] : pointers_) {
        // The mouse shares the map but is not a touch, so FindTouch could not vouch for it and it
        // must be left out.
        if (id == kMousePointerId || !s.down || in.FindTouch(id)) continue;
        Release(s, s.data.position, true);
    }
}

void EventSystem::RouteMouse(Input& in) {
    if (!in.mousePresent()) return;
    Vector2 pos = in.mousePosition();
    if (in.GetMouseButtonDown(0)) {
        PointerState& s = pointers_[kMousePointerId];
        if (s.down) Release(s, pos, true);
        s = PointerState{};
        s.data.pointerId = kMousePointerId;
        Press(s, pos);
    }
    // Looked up after the press above, so a button that went down and up within one frame gets
    // both Press and Release.
    auto it = pointers_.find(kMousePointerId);
    if (it != pointers_.end() && it->second.down) {
        Vector2 delta = pos - it->second.data.position;
        if (delta.x != 0 || delta.y != 0) Move(it->second, pos, delta);
        // The second test also ends a press whose button-up frame was not seen, for example while
        // routeMouse was off.
        if (in.GetMouseButtonUp(0) || !in.GetMouseButton(0)) Release(it->second, pos, false);
    }
    Vector2 scroll = in.mouseScrollDelta();
    if (scroll.x != 0 || scroll.y != 0) ScrollAt(pos, scroll);
}

void EventSystem::Press(PointerState& s, Vector2 pos) {
    PointerEventData& d = s.data;
    d.position = d.pressPosition = pos;
    d.delta = {};
    d.eligibleForClick = true;
    d.dragging = false;
    d.used = false;
    GameObject* hit = HitObject(pos);
    d.pointerCurrentRaycast = d.pointerPressRaycast = hit;
    s.down = true;
    s.overUi = hit != nullptr;

    // When no select handler is found for the press, the current selection is cleared.
    GameObject* selectable = FindHandlerObject<ISelectHandler>(hit);
    if (selectable != selected_.get()) SetSelected(selectable);

    GameObject* down = FindHandlerObject<IPointerDownHandler>(hit);
    SendAll<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    s.clickHandler = FindHandlerObject<IPointerClickHandler>(hit);
    // An object that only handles clicks still counts as pressed, so IsPressed reports it and a
    // drag can take the pointer from it. The field is set after the OnPointerDown calls, which
    // therefore do not see it yet.
    d.pointerPress = down ? down : s.clickHandler.get();
    GameObject* drag = FindHandlerObject<IDragHandler>(hit);
    d.pointerDrag = drag;
    SendAll<IInitializePotentialDragHandler>(
        drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::Move(PointerState& s, Vector2 pos, Vector2 delta) {
    PointerEventData& d = s.data;
    d.position = pos;
    d.delta = delta;
    d.pointerCurrentRaycast = HitObject(pos);
    GameObject* drag = d.pointerDrag.get();
    // Distance is measured from the press position, not summed over moves. With the threshold at
    // 10, going from (0, 0) to (6, 8) is exactly 10 and starts the drag, and the same Move then
    // sends the first OnDrag.
    if (drag && !d.dragging && Vector2::Distance(pos, d.pressPosition) >= dragThresholdPixels) {
        SendAll<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
        // The drag takes the pointer from a different pressed widget (a button in a scrolled list).
        if (GameObject* press = d.pointerPress.get(); press && press != drag) {
            // The pressed widget gets its up call now, and clearing pointerPress keeps Release
            // from sending a second one. When the pressed object is also the dragged one, this
            // block is skipped and a click stays possible.
            SendAll<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            d.pointerPress.reset();
        }
    }
    if (d.dragging) SendAll<IDragHandler>(d.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(PointerState& s, Vector2 pos, bool cancelled) {
    PointerEventData& d = s.data;
    d.position = pos;
    GameObject* hit = HitObject(pos);
    d.pointerCurrentRaycast = hit;
    GameObject* press = d.pointerPress.get();
    SendAll<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    GameObject* clickNow = FindHandlerObject<IPointerClickHandler>(hit);
    // A click needs the same handler object under the press and the release; the graphics hit may
    // differ. The up call comes before the click, and the end of a drag after it.
    if (!cancelled && d.eligibleForClick && clickNow && clickNow == s.clickHandler.get()) {
        double now = world_->time().realtimeSinceStartup();
        // Clicks at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1, since gaps of 0.2 and 0.4 fall on
        // either side of the limit. The initial time of -100 makes the first click count 1.
        lastClickCount_ = now - lastClickTime_ <= kDoubleClickSeconds ? lastClickCount_ + 1 : 1;
        d.clickCount = lastClickCount_;
        lastClickTime_ = now;
        d.clickTime = now;
        SendAll<IPointerClickHandler>(clickNow, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    }
    if (d.dragging)
        SendAll<IEndDragHandler>(d.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.dragging = false;
    d.pointerPress.reset();
    d.pointerDrag.reset();
    // Only down is cleared; overUi survives until the next Process erases the state.
    s.down = false;
}

void EventSystem::ScrollAt(Vector2 pos, Vector2 delta) {
    // Scrolling uses its own event data, so it leaves presses, drags and the selection alone.
    PointerEventData d;
    d.position = pos;
    d.scrollDelta = delta;
    GameObject* hit = HitObject(pos);
    d.pointerCurrentRaycast = hit;
    SendAll<IScrollHandler>(FindHandlerObject<IScrollHandler>(hit),
                            [&](IScrollHandler& h) { h.OnScroll(d); });
}

// ---- touch routing for look pads ----

bool EventSystem::IsPressed(const GameObject* go) const {
    // Without this check a null go would match any held pointer that pressed nothing.
    if (!go) return false;
    for (auto& [id, s] : pointers_)
        if (s.down && s.data.pointerPress.get() == go) return true;
    return false;
}

bool EventSystem::IsScreenPointOverUi(Vector2 p) const {
    return world_ && RaycastTop(p) != nullptr;
}

bool EventSystem::IsPointerOverUi(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // Answers from the hit made at press time, so a finger that slides off its widget still
    // belongs to the UI, and one that slides onto a widget does not. Unknown ids give false.
    return it != pointers_.end() && it->second.overUi;
}

std::vector<Touch> EventSystem::TouchesNotOverUi() const {
    std::vector<Touch> out;
    if (!world_) return out;
    for (const Touch& t : Input::Of(*world_).touches())
        if (!IsPointerOverUi(t.fingerId)) out.push_back(t);
    return out;
}

}  // namespace orva::engine::ui
