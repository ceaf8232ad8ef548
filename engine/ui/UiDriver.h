// UiDriver.h -- drives a world's screens the way a player would: taps, clicks, drags and typing,
// all through injected input, stepping the world's frames in between.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Vector2.h"

namespace orva::engine {
class World;
}

namespace orva::engine::ui {

class UiDriver {
  public:
    explicit UiDriver(World& world, float frameSeconds = 1.0f / 60.0f) : world_(world), dt_(frameSeconds) {}

    // Touches (finger 0) by default; with mouse on, the left mouse button.
    void useMouse(bool on) { mouse_ = on; }
    void Frame(int count = 1);

    // The active widget object by name or "a/b" path (searching every loaded object).
    GameObject* Find(std::string_view nameOrPath) const;
    // Screen point at the centre of a widget's rectangle; nothing when there is no such widget.
    std::optional<Vector2> CenterOf(std::string_view nameOrPath) const;
    // Whether a press at the widget's centre would reach it (or one of its children) first.
    bool IsTopAt(std::string_view nameOrPath) const;

    // Presses and releases at the widget's centre. False (logged) when it does not exist or is
    // covered by another widget at that point; the tap is still made when it is covered.
    bool Click(std::string_view nameOrPath);
    void Tap(Vector2 screenPoint);
    // Presses at from, moves in steps (one frame each), releases at to.
    void Drag(Vector2 from, Vector2 to, int steps = 5);
    // Drags from a widget's centre by offset pixels.
    bool DragBy(std::string_view nameOrPath, Vector2 offset, int steps = 5);
    // Clicks the input field, types the text a frame at a time, and with submit presses return.
    bool Type(std::string_view inputFieldName, std::string_view text, bool submit = true);
    // Plain text of the text widget on (or under) the object.
    std::string TextOf(std::string_view nameOrPath) const;

  private:
    void Press(Vector2 p);
    void MoveTo(Vector2 p);
    void Release();
    World& world_;
    float dt_;
    bool mouse_ = false;
    int finger_ = 0;
};

}  // namespace orva::engine::ui
