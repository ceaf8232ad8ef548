// FrontInput.h -- turns window-system keys, buttons and cursor motion into the input layer's
// injected events, with the left button standing in for finger 0 when touches are emulated.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Vector2.h"
#include "engine/input/KeyCode.h"

namespace orva::engine {
class Input;
}

namespace orva::front {

// The engine key for a GLFW key code; nothing for keys the engine does not track.
std::optional<engine::KeyCode> KeyFromGlfw(int glfwKey);

// A cursor position in window coordinates (origin upper-left) as framebuffer pixels with the
// origin lower-left, the space canvases and touches use.
engine::Vector2 CursorToScreen(double x, double y, int windowWidth, int windowHeight, int framebufferWidth,
                               int framebufferHeight);

// UTF-8 for one Unicode code point; empty for surrogates and values past U+10FFFF.
std::string EncodeUtf8(unsigned codepoint);

// Feeds pointer events to an Input, as the mouse or (emulating touch) as finger 0.
class PointerFeed {
  public:
    PointerFeed(engine::Input& input, bool emulateTouch) : input_(input), touch_(emulateTouch) {}
    bool emulatingTouch() const { return touch_; }

    void MovedTo(engine::Vector2 screen);
    void MovedBy(engine::Vector2 delta);  // a locked cursor reports motion only
    void Pressed(int button);
    void Released(int button);
    // The window lost focus: whatever was held is let go (a finger down is cancelled).
    void FocusLost();

  private:
    engine::Input& input_;
    bool touch_;
    bool fingerDown_ = false;
    engine::Vector2 position_{};
};

}  // namespace orva::front
