// PointerEvents.h -- what a pointer or touch event carries, and the handler interfaces widgets implement.
//
// A component receives an event by deriving from the matching interface; the event system walks up
// from the widget under the pointer to the first active component that handles it.
#pragma once

#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/input/Touch.h"

namespace orva::engine::ui {

// The mouse's pointer id; touches use their finger id (0 and up).
inline constexpr int kMousePointerId = -1;

struct PointerEventData {
    int pointerId = kMousePointerId;
    bool isTouch = false;
    TouchPhase phase = TouchPhase::Began;  // for touches
    Vector2 position;                      // screen pixels
    Vector2 delta;                         // movement since the last event of this pointer
    Vector2 pressPosition;                 // where it went down
    Vector2 scrollDelta;
    int button = 0;
    int clickCount = 0;
    double clickTime = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    bool used = false;
    Handle<GameObject> pointerCurrentRaycast;  // top raycast target under the pointer now
    Handle<GameObject> pointerPressRaycast;    // the one under it when it went down
    Handle<GameObject> pointerPress;           // object that took the press
    Handle<GameObject> pointerDrag;            // object that takes the drag
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
// Selection follows presses: the pressed selectable is selected, the previous one deselected.
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// Called once per frame on the selected object (input fields read typed text here).
struct IUpdateSelectedHandler {
    virtual ~IUpdateSelectedHandler() = default;
    virtual void OnUpdateSelected() = 0;
};

// The first active, enabled component of I on go, or nullptr.
template <class I>
I* FindHandlerOn(GameObject* go) {
    if (!go || !go->activeInHierarchy()) return nullptr;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<I*>(c)) return h;
    }
    return nullptr;
}

// The nearest object from go upwards with an active handler I.
template <class I>
GameObject* FindHandlerObject(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        if (FindHandlerOn<I>(t->gameObject())) return t->gameObject();
    return nullptr;
}

}  // namespace orva::engine::ui
