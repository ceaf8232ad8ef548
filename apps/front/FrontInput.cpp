/*
 * Translates raw window input into the engine's terms and replays pointer activity into an Input.
 * The free functions are stateless conversions for keys, cursor positions and typed code points.
 * PointerFeed keeps the last position and whether finger 0 is down, so that with touch emulation
 * the left button becomes a begin, move, end or cancel of one touch. Moves should reach it before
 * a press, because a touch begins at the stored position.
 */
#include "apps/front/FrontInput.h"

#include <algorithm>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "engine/input/Input.h"

namespace orva::front {

using engine::KeyCode;

// Letters, digits and F1 to F12 are mapped by distance from the first key of their run, so KeyCode
// must keep each run contiguous and in the same order. GLFW_KEY_C is 2 past GLFW_KEY_A and becomes
// KeyCode::A + 2.
std::optional<KeyCode> KeyFromGlfw(int k) {
    auto offset = [](KeyCode first, int n) { return static_cast<KeyCode>(static_cast<int>(first) + n); };
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return offset(KeyCode::A, k - GLFW_KEY_A);
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return offset(KeyCode::Alpha0, k - GLFW_KEY_0);
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return offset(KeyCode::F1, k - GLFW_KEY_F1);
    switch (k) {
        case GLFW_KEY_SPACE:
            return KeyCode::Space;
        case GLFW_KEY_ENTER:
            return KeyCode::Return;
        case GLFW_KEY_KP_ENTER:
            return KeyCode::KeypadEnter;
        case GLFW_KEY_ESCAPE:
            return KeyCode::Escape;
        case GLFW_KEY_BACKSPACE:
            return KeyCode::Backspace;
        case GLFW_KEY_TAB:
            return KeyCode::Tab;
        case GLFW_KEY_DELETE:
            return KeyCode::Delete;
        case GLFW_KEY_LEFT_SHIFT:
            return KeyCode::LeftShift;
        case GLFW_KEY_RIGHT_SHIFT:
            return KeyCode::RightShift;
        case GLFW_KEY_LEFT_CONTROL:
            return KeyCode::LeftControl;
        case GLFW_KEY_RIGHT_CONTROL:
            return KeyCode::RightControl;
        case GLFW_KEY_LEFT_ALT:
            return KeyCode::LeftAlt;
        case GLFW_KEY_RIGHT_ALT:
            return KeyCode::RightAlt;
        case GLFW_KEY_UP:
            return KeyCode::UpArrow;
        case GLFW_KEY_DOWN:
            return KeyCode::DownArrow;
        case GLFW_KEY_LEFT:
            return KeyCode::LeftArrow;
        case GLFW_KEY_RIGHT:
            return KeyCode::RightArrow;
        default:
            return std::nullopt;
    }
}

// In an 800x600 window with a 1600x1200 framebuffer both scales are 2, so cursor (100, 150)
// becomes (200, (600 - 150) * 2) = (200, 900).
engine::Vector2 CursorToScreen(double x, double y, int windowWidth, int windowHeight, int framebufferWidth,
                               int framebufferHeight) {
    // High-density displays have more framebuffer pixels than window units.
    const double sx = windowWidth > 0 ? static_cast<double>(framebufferWidth) / windowWidth : 1.0;
    // A window of zero size would divide by zero, so its scale falls back to 1.
    const double sy = windowHeight > 0 ? static_cast<double>(framebufferHeight) / windowHeight : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>((windowHeight - y) * sy)};
}

// The lead byte carries the top bits and each following byte six more: U+20AC gives E2 82 AC. Code
// point 0 gives a string holding one zero byte, not an empty one.
std::string EncodeUtf8(unsigned cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) return {};
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

// The position is stored even with no finger down, because Pressed starts the touch there.
void PointerFeed::MovedTo(engine::Vector2 screen) {
    position_ = screen;
    input_.MovePointer(screen);
    if (touch_ && fingerDown_) input_.MoveTouch(0, screen);
}

// Deltas add to the stored position only during a touch; otherwise just the pointer moves.
void PointerFeed::MovedBy(engine::Vector2 delta) {
    input_.MovePointerBy(delta);
    if (touch_ && fingerDown_) {
        position_ = position_ + delta;
        input_.MoveTouch(0, position_);
    }
}

// While emulating, button 0 goes out as a touch and not as a mouse button; other buttons pass
// through. A repeated press does not begin a second touch.
void PointerFeed::Pressed(int button) {
    if (touch_ && button == 0) {
        if (!fingerDown_) input_.BeginTouch(0, position_);
        fingerDown_ = true;
        return;
    }
    input_.PressMouseButton(button);
}

// A release that arrives after FocusLost finds no finger down and ends nothing.
void PointerFeed::Released(int button) {
    if (touch_ && button == 0) {
        if (fingerDown_) input_.EndTouch(0);
        fingerDown_ = false;
        return;
    }
    input_.ReleaseMouseButton(button);
}

// Clearing the flag keeps a late button release from ending a touch already cancelled.
void PointerFeed::FocusLost() {
    if (fingerDown_) input_.CancelTouch(0);
    fingerDown_ = false;
    input_.ReleaseAll();
}

}  // namespace orva::front
