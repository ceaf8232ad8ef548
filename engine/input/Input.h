// Input.h -- a world's keys, pointer, scroll, touches and axes, fed by injection and read per frame.
//
// Front ends, the headless autopilot and tests inject events at any time; they take effect at the
// next Input phase of World::Frame, so every reader in a frame sees the same state.
#pragma once

#include <bitset>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

namespace orva::engine {

class World;

enum class CursorLockMode { None, Locked, Confined };

// A named axis driven by keys (and, for the pointer axes, by the pointer).
struct AxisBinding {
    enum class Source { Keys, PointerX, PointerY, ScrollWheel };
    std::string name;
    Source source = Source::Keys;
    std::vector<KeyCode> negative, positive;
    float gravity = 3;      // units per second back to 0 without input
    float sensitivity = 3;  // units per second toward the target (keys), or scale (pointer)
    float deadZone = 0.001f;
    bool snap = true;  // opposite input jumps through 0 at once
    bool invert = false;
};

class Input {
  public:
    // The world's input; the first call installs its Input-phase step.
    static Input& Of(World& world);
    static Input& Current();

    // ---- keys: held, and pressed / released during this frame ----
    bool GetKey(KeyCode key) const { return held_[Index(key)]; }
    bool GetKeyDown(KeyCode key) const { return down_[Index(key)]; }
    bool GetKeyUp(KeyCode key) const { return up_[Index(key)]; }
    bool anyKey() const { return held_.any(); }
    bool anyKeyDown() const { return down_.any(); }
    // Characters typed this frame; '\b' is a backspace, '\n' a return.
    const std::string& inputString() const { return inputString_; }

    // ---- pointer (mouse): buttons 0 left, 1 right, 2 middle ----
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vector2 mousePosition() const { return pointer_; }
    Vector2 mouseDelta() const { return pointerDelta_; }
    Vector2 mouseScrollDelta() const { return scroll_; }
    bool mousePresent() const { return mousePresent_; }

    // ---- touches, in the order the fingers went down ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int index) const;  // an empty Ended touch when out of range
    std::span<const Touch> touches() const { return touches_; }
    const Touch* FindTouch(int fingerId) const;

    // ---- axes ----
    float GetAxis(std::string_view name) const;     // smoothed
    float GetAxisRaw(std::string_view name) const;  // -1, 0, 1 for keys; unsmoothed pointer delta
    void SetAxisBinding(AxisBinding binding);       // replaces the axis of that name
    const AxisBinding* FindAxis(std::string_view name) const;
    // Forces an axis to a value until cleared (the autopilot steers this way).
    void SetAxisOverride(std::string_view name, float value);
    void ClearAxisOverride(std::string_view name);

    // ---- cursor ----
    CursorLockMode cursorLockState() const { return lockState_; }
    void setCursorLockState(CursorLockMode m) { lockState_ = m; }
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorVisible(bool v) { cursorVisible_ = v; }

    // With this on, the left mouse button also acts as finger 0 (desktop play of touch controls);
    // the UI then routes only the touch, not the mouse.
    bool simulateTouchWithMouse() const { return simulateTouch_; }
    void setSimulateTouchWithMouse(bool on) { simulateTouch_ = on; }
    static constexpr int kSimulatedFingerId = 0;

    // Whether the player plays with touches (a phone, or touches emulated in the window); canvases
    // marked touch-only are left out otherwise. On by default: the shipped target is a phone.
    bool touchScreen() const { return touchScreen_; }
    void setTouchScreen(bool on) { touchScreen_ = on; }

    // ---- injection (applied at the next Input phase, in call order) ----
    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    void TypeText(std::string_view text);
    void MovePointer(Vector2 screenPosition);
    void MovePointerBy(Vector2 delta);  // relative motion, for a locked cursor
    void PressMouseButton(int button);
    void ReleaseMouseButton(int button);
    void Scroll(Vector2 delta);
    void BeginTouch(int fingerId, Vector2 position);
    void MoveTouch(int fingerId, Vector2 position);
    void EndTouch(int fingerId);
    void CancelTouch(int fingerId);
    // Releases everything at the next frame (focus loss).
    void ReleaseAll();

    // Applies the queued events as this frame's state; the world's Input phase calls it.
    void BeginFrame(float unscaledDeltaSeconds, double nowSeconds);

  private:
    struct Event {
        enum Kind {
            KeyPress,
            KeyRelease,
            Text,
            PointerTo,
            PointerBy,
            ButtonPress,
            ButtonRelease,
            ScrollBy,
            TouchBegin,
            TouchMove,
            TouchEnd,
            TouchCancel,
            ReleaseEverything
        } kind;
        int code = 0;
        Vector2 v{};
        std::string text{};
    };
    struct AxisState {
        float value = 0;
    };
    static int Index(KeyCode k) {
        int i = static_cast<int>(k);
        return i > 0 && i < kKeyCodeCount ? i : 0;
    }
    void Apply(const Event& e, double now);
    void ApplyTouchBegin(int finger, Vector2 pos, double now);
    void UpdateAxes(float dt);
    float RawKeyAxis(const AxisBinding& b) const;
    float RawValue(const AxisBinding& b) const;
    void InstallDefaults();

    std::vector<Event> pending_;
    std::bitset<kKeyCodeCount> held_, down_, up_;
    std::string inputString_;
    Vector2 pointer_, pointerDelta_, scroll_;
    bool mousePresent_ = false;
    std::vector<Touch> touches_;
    std::vector<int> endNextFrame_;  // fingers that went down and up within one frame
    struct LastTap {
        Vector2 position;
        double time = -100;
        int count = 0;
    } lastTap_;
    double touchStamp_ = 0;
    std::vector<AxisBinding> axes_;
    std::unordered_map<std::string, AxisState> axisState_;
    std::unordered_map<std::string, float> overrides_;
    CursorLockMode lockState_ = CursorLockMode::None;
    bool cursorVisible_ = true;
    bool touchScreen_ = true;
    bool simulateTouch_ = false;
    bool installed_ = false;
    friend class InputInstaller;
};

}  // namespace orva::engine
