/*
 * Plays input into a world and steps its frames so that the widgets react as they would to a real
 * pointer. A widget is found by name, turned into a screen point by CenterOf and pressed there
 * through Press, MoveTo and Release, which pick mouse or finger. These three run no frame
 * themselves; Tap and Drag do so in between, so that a press and its release fall into different
 * steps.
 */
#include "engine/ui/UiDriver.h"

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

void UiDriver::Frame(int count) {
    EventSystem::Of(world_);
    for (int i = 0; i < count; ++i) world_.Frame(dt_);
}

GameObject* UiDriver::Find(std::string_view name) const {
    if (GameObject* go = world_.Find(name)) return go;
    // Below a root, "a/b" is resolved from any object called a.
    size_t slash = name.find('/');
    // Inactive or destroyed matches are passed over, so a later object of the same name can still
    // be found. For "Panel/Row/Ok" the object must be called Panel, and "Row/Ok" is looked up from
    // its transform.
    for (auto& go : world_.objects()) {
        if (go->destroyed() || !go->activeInHierarchy()) continue;
        if (slash == std::string_view::npos) {
            if (go->name() == name) return go.get();
        } else if (go->name() == name.substr(0, slash)) {
            Transform* t = go->transform()->Find(name.substr(slash + 1));
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
    }
    return nullptr;
}

std::optional<Vector2> UiDriver::CenterOf(std::string_view name) const {
    GameObject* go = Find(name);
    auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    if (!rt) return std::nullopt;
    EventSystem::Of(world_);
    // The canvases are brought up to date first, or the rectangle could be from before the latest
    // change.
    UpdateCanvases(world_);
    Vector3 c = rt->TransformPoint({rt->rect().center().x, rt->rect().center().y, 0});
    return Vector2{c.x, c.y};
}

bool UiDriver::IsTopAt(std::string_view name) const {
    auto p = CenterOf(name);
    GameObject* go = Find(name);
    if (!p || !go) return false;
    Graphic* top = EventSystem::Of(world_).RaycastTop(*p);
    return top && top->transform()->IsChildOf(go->transform());
}

void UiDriver::Press(Vector2 p) {
    Input& in = Input::Of(world_);
    if (mouse_) {
        // Moved first, so that the button goes down at p and not at the old position.
        in.MovePointer(p);
        in.PressMouseButton(0);
    } else {
        in.BeginTouch(finger_, p);
    }
}

void UiDriver::MoveTo(Vector2 p) {
    Input& in = Input::Of(world_);
    if (mouse_)
        in.MovePointer(p);
    else
        in.MoveTouch(finger_, p);
}

void UiDriver::Release() {
    Input& in = Input::Of(world_);
    if (mouse_)
        in.ReleaseMouseButton(0);
    else
        in.EndTouch(finger_);
}

void UiDriver::Tap(Vector2 p) {
    Press(p);
    Frame();
    Release();
    Frame(2);  // the touch ends on the next frame, and is gone on the one after
}

bool UiDriver::Click(std::string_view name) {
    auto p = CenterOf(name);
    if (!p) {
        world_.log().Error("UiDriver: no widget " + std::string(name));
        return false;
    }
    // Asked before the tap, which may close or move the widget.
    bool top = IsTopAt(name);
    if (!top) world_.log().Warning("UiDriver: " + std::string(name) + " is covered where it is clicked");
    Tap(*p);
    return top;
}

void UiDriver::Drag(Vector2 from, Vector2 to, int steps) {
    if (steps < 1) steps = 1;
    Press(from);
    Frame();
    for (int i = 1; i <= steps; ++i) {
        // From x 0 to 100 in 5 steps the pointer visits 20, 40, 60, 80 and 100. The cast keeps i /
        // steps from being an integer division, which would give 0 until the last step.
        MoveTo(from + (to - from) * (static_cast<float>(i) / steps));
        Frame();
    }
    Release();
    Frame(2);
}

bool UiDriver::DragBy(std::string_view name, Vector2 offset, int steps) {
    auto p = CenterOf(name);
    if (!p) return false;
    Drag(*p, *p + offset, steps);
    return true;
}

bool UiDriver::Type(std::string_view name, std::string_view text, bool submit) {
    // A covered field gets the tap but no text.
    if (!Click(name)) return false;
    GameObject* go = Find(name);
    auto* field = go ? go->GetComponent<InputField>() : nullptr;
    if (!field || !field->isFocused()) {
        world_.log().Error("UiDriver: " + std::string(name) + " took no focus");
        return false;
    }
    Input& in = Input::Of(world_);
    for (char c : text) {
        in.TypeText(std::string(1, c));
        Frame();
    }
    if (submit) {
        in.TypeText("\n");
        Frame();
    }
    return true;
}

std::string UiDriver::TextOf(std::string_view name) const {
    GameObject* go = Find(name);
    if (!go) return {};
    // An empty result can mean no object, no Text on or under it, or an empty text.
    if (auto* t = go->GetComponentInChildren<Text>()) return t->plainText();
    return {};
}

}  // namespace orva::engine::ui
