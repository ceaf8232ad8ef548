// EventSystem.h -- routes pointers and touches to widgets: hit-tests from the top, honours canvas
// groups and masks, sends press / release / click / drag / scroll, tracks selection, and tells
// which touches went down on the UI (so a look pad can take only the others).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/input/Touch.h"
#include "engine/ui/PointerEvents.h"

namespace orva::engine {
class World;
class Input;
}  // namespace orva::engine

namespace orva::engine::ui {

class Graphic;

class EventSystem {
  public:
    // The world's event system; the first call installs the UI steps into the world's frame.
    static EventSystem& Of(World& world);
    static EventSystem& Current();

    // Pixels a pointer must move before a drag starts (and a click is no longer possible there).
    float dragThresholdPixels = 10;
    // Off: the mouse is not routed (e.g. when a front end emulates touches with it).
    bool routeMouse = true;
    // The clip a clicked button or toggle plays unless it names its own (empty: silent).
    std::string clickSound;

    // The topmost raycast-target graphic under a screen point, or none.
    Graphic* RaycastTop(Vector2 screenPoint) const;
    // Every raycast-target graphic under the point, topmost first.
    std::vector<Graphic*> RaycastAll(Vector2 screenPoint) const;

    // True while the pointer (finger id, or kMousePointerId) is down and went down on a widget.
    bool IsPointerOverUi(int pointerId) const;
    // Whether any raycast-target widget lies under the point (hover, aiming a mouse).
    bool IsScreenPointOverUi(Vector2 screenPoint) const;
    // The current touches that did not go down on the UI, in the input's order.
    std::vector<Touch> TouchesNotOverUi() const;

    // True while a pointer that went down on go (or on a child it took the press for) is held.
    bool IsPressed(const GameObject* go) const;

    GameObject* selected() const { return selected_.get(); }
    void SetSelected(GameObject* go);

    // The world's UI step for this frame (fit canvases, layout, route input); installed systems
    // call it, tests rarely need to.
    void Process();

  private:
    struct PointerState {
        PointerEventData data;
        bool down = false;
        bool overUi = false;
        Handle<GameObject> clickHandler;  // what would take the click
    };
    void Press(PointerState& s, Vector2 pos);
    void Move(PointerState& s, Vector2 pos, Vector2 delta);
    void Release(PointerState& s, Vector2 pos, bool cancelled);
    void RouteTouches(Input& in);
    void RouteMouse(Input& in);
    void ScrollAt(Vector2 pos, Vector2 delta);
    GameObject* HitObject(Vector2 pos) const;

    World* world_ = nullptr;
    std::map<int, PointerState> pointers_;
    Handle<GameObject> selected_;
    double lastClickTime_ = -100;
    int lastClickCount_ = 0;
    bool installed_ = false;
};

// Fits root canvases to the screen and rebuilds their layouts (part of the UI step).
void UpdateCanvases(World& world);
// Advances the graphics' colour fades (part of the UI step).
void StepGraphicFades(World& world);

}  // namespace orva::engine::ui
