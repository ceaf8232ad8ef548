/*
 * Turns injected events into per-frame state for keys, mouse, touches and axes. The injection
 * methods only queue events in pending_; the system that Of installs in Phase::Input calls
 * BeginFrame, which clears the one-frame state, ages the touches, applies the queue in order
 * through Apply and then moves the key axes. A queued event therefore shows up only at the next
 * BeginFrame, while an axis override applies at once.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace orva::engine {

namespace {
constexpr double kMultiTapSeconds = 0.5;
constexpr float kMultiTapPixels = 40;
// Buttons 0 to 2 share the key bit sets, so ReleaseEverything lets go of them together with the
// keys.
constexpr int kButtonKeys[3] = {static_cast<int>(KeyCode::Mouse0), static_cast<int>(KeyCode::Mouse1),
                                static_cast<int>(KeyCode::Mouse2)};
}  // namespace

// The first call for a world also installs the default axes and the frame step. Going straight to
// world.Static<Input>() before that would give an Input whose queue is never applied.
Input& Input::Of(World& world) {
    Input& in = world.Static<Input>();
    if (!in.installed_) {
        in.installed_ = true;
        in.InstallDefaults();
        // Order -100 runs this ahead of Input systems added with the default order 0, so they read
        // this frame's state; events they inject wait for the next frame.
        world.AddSystem(
            Phase::Input,
            [](World& w) {
                w.Static<Input>().BeginFrame(w.time().unscaledDeltaTime(), w.time().realtimeSinceStartup());
            },
            -100);
    }
    return in;
}

Input& Input::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("Input::Current");
    // Goes through Of rather than WorldStatic so that a first use from here installs the frame
    // step too.
    return Of(*w);
}

void Input::InstallDefaults() {
    using K = KeyCode;
    AxisBinding h{"Horizontal", AxisBinding::Source::Keys, {K::A, K::LeftArrow}, {K::D, K::RightArrow}};
    AxisBinding v{"Vertical", AxisBinding::Source::Keys, {K::S, K::DownArrow}, {K::W, K::UpArrow}};
    AxisBinding mx{"Mouse X", AxisBinding::Source::PointerX, {}, {}, 0, 0.1f, 0, false};
    AxisBinding my{"Mouse Y", AxisBinding::Source::PointerY, {}, {}, 0, 0.1f, 0, false};
    AxisBinding sw{"Mouse ScrollWheel", AxisBinding::Source::ScrollWheel, {}, {}, 0, 0.1f, 0, false};
    for (auto* b : {&h, &v, &mx, &my, &sw}) SetAxisBinding(*b);
}

bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < 3 && held_[kButtonKeys[button]];
}
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < 3 && down_[kButtonKeys[button]];
}
bool Input::GetMouseButtonUp(int button) const {
    return button >= 0 && button < 3 && up_[kButtonKeys[button]];
}

// An index out of range gives a shared placeholder with finger -1 and phase Ended. Do not keep the
// reference past the frame, because BeginFrame erases from and appends to touches_; the same holds
// for FindTouch.
const Touch& Input::GetTouch(int index) const {
    static const Touch none{-1, TouchPhase::Ended};
    return index >= 0 && index < touchCount() ? touches_[index] : none;
}

const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

// ---- injection ----

void Input::PressKey(KeyCode key) {
    pending_.push_back({Event::KeyPress, Index(key)});
}
void Input::ReleaseKey(KeyCode key) {
    pending_.push_back({Event::KeyRelease, Index(key)});
}
void Input::TypeText(std::string_view text) {
    pending_.push_back({Event::Text, 0, {}, std::string(text)});
}
void Input::MovePointer(Vector2 p) {
    pending_.push_back({Event::PointerTo, 0, p});
}
void Input::MovePointerBy(Vector2 d) {
    pending_.push_back({Event::PointerBy, 0, d});
}
void Input::PressMouseButton(int b) {
    // Other button numbers are dropped here because Apply indexes kButtonKeys without a check of
    // its own.
    if (b >= 0 && b < 3) pending_.push_back({Event::ButtonPress, b});
}
void Input::ReleaseMouseButton(int b) {
    if (b >= 0 && b < 3) pending_.push_back({Event::ButtonRelease, b});
}
void Input::Scroll(Vector2 d) {
    pending_.push_back({Event::ScrollBy, 0, d});
}
void Input::BeginTouch(int f, Vector2 p) {
    pending_.push_back({Event::TouchBegin, f, p});
}
void Input::MoveTouch(int f, Vector2 p) {
    pending_.push_back({Event::TouchMove, f, p});
}
void Input::EndTouch(int f) {
    pending_.push_back({Event::TouchEnd, f});
}
void Input::CancelTouch(int f) {
    pending_.push_back({Event::TouchCancel, f});
}
void Input::ReleaseAll() {
    pending_.push_back({Event::ReleaseEverything});
}

// ---- the frame step ----

void Input::BeginFrame(float dt, double now) {
    // Down and up edges last one frame; held_ is left alone because it carries over between
    // frames.
    down_.reset();
    up_.reset();
    inputString_.clear();
    pointerDelta_ = {};
    scroll_ = {};

    // Touches that ended last frame are gone; the rest are stationary until an event says otherwise.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
        t.deltaTime = dt;
    }
    // A finger that went down and up in one frame reports Began first and Ended now.
    for (int finger : endNextFrame_) {
        // Has to follow the reset to Stationary, which would overwrite the Ended phase. A quick
        // tap thus reads Began in frame 1, Ended in frame 2 and is erased in frame 3.
        for (auto& t : touches_)
            if (t.fingerId == finger) t.phase = TouchPhase::Ended;
    }
    endNextFrame_.clear();

    std::vector<Event> events;
    // Takes the whole queue before applying it, so the loop runs over a list that new injections
    // cannot change.
    events.swap(pending_);
    for (auto& e : events) Apply(e, now);
    // Runs after the events so that a key pressed this frame already moves its axis.
    UpdateAxes(dt);
}

void Input::Apply(const Event& e, double now) {
    switch (e.kind) {
        case Event::KeyPress:
            // Code 0 is ignored, and pressing a held key gives no second down edge. A press and
            // release in the same frame leave held_ false but set both down_ and up_, so a short
            // tap is still seen.
            if (e.code && !held_[e.code]) held_[e.code] = down_[e.code] = true;
            break;
        case Event::KeyRelease:
            if (e.code && held_[e.code]) held_[e.code] = false, up_[e.code] = true;
            break;
        case Event::Text:
            inputString_ += e.text;
            break;
        case Event::PointerTo:
            mousePresent_ = true;
            // Must come before pointer_ is updated. Moves within a frame add up: x going from 10
            // to 15 to 12 gives 5 - 3 = 2.
            pointerDelta_ += e.v - pointer_;
            pointer_ = e.v;
            if (simulateTouch_ && held_[kButtonKeys[0]])
                Apply({Event::TouchMove, kSimulatedFingerId, e.v}, now);
            break;
        case Event::PointerBy:
            pointerDelta_ += e.v;
            // With any other lock state the position stays put while the delta still counts, so
            // the pointer axes keep working.
            if (lockState_ == CursorLockMode::None) pointer_ += e.v;
            break;
        case Event::ButtonPress:
        case Event::ButtonRelease: {
            mousePresent_ = true;
            int k = kButtonKeys[e.code];
            bool press = e.kind == Event::ButtonPress;
            // Taken before held_ is updated; afterwards press would equal held_[k] and the
            // simulated touch would never begin or end.
            bool changed = press != held_[k];
            if (press && !held_[k]) held_[k] = down_[k] = true;
            if (!press && held_[k]) held_[k] = false, up_[k] = true;
            if (simulateTouch_ && e.code == 0 && changed)
                Apply({press ? Event::TouchBegin : Event::TouchEnd, kSimulatedFingerId, pointer_}, now);
            break;
        }
        case Event::ScrollBy:
            scroll_ += e.v;
            break;
        case Event::TouchBegin:
            ApplyTouchBegin(e.code, e.v, now);
            break;
        case Event::TouchMove:
            for (auto& t : touches_) {
                if (t.fingerId != e.code || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
                    continue;
                // Several moves in one frame accumulate, while rawPosition keeps the point where
                // the touch began.
                t.deltaPosition += e.v - t.position;
                t.position = e.v;
                // A touch that begins and moves in the same frame still reports Began, so its
                // start is not hidden.
                if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
            }
            break;
        case Event::TouchEnd:
        case Event::TouchCancel:
            for (auto& t : touches_) {
                if (t.fingerId != e.code) continue;
                if (t.phase == TouchPhase::Began) {
                    endNextFrame_.push_back(t.fingerId);
                } else {
                    t.phase = e.kind == Event::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
                }
                // Only an end counts towards multi-taps; a cancel leaves lastTap_ as it was. The
                // time is this frame's, even when the Ended phase is put off to the next one.
                if (e.kind == Event::TouchEnd) lastTap_ = {t.position, now, t.tapCount};
            }
            break;
        case Event::ReleaseEverything:
            // Copies the held bits before they are cleared, which gives each held key and button
            // its up edge.
            up_ |= held_;
            held_.reset();
            for (auto& t : touches_)
                if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Canceled;
            break;
    }
}

void Input::ApplyTouchBegin(int finger, Vector2 pos, double now) {
    if (FindTouch(finger)) {
        Log::Warning("Touch began twice for finger " + std::to_string(finger));
        return;
    }
    Touch t;
    t.fingerId = finger;
    t.phase = TouchPhase::Began;
    t.position = t.rawPosition = pos;
    // Measures from the last release to this touch's start, with one record shared by all fingers.
    // After a single tap released at 2.0 s, a touch within 40 pixels at 2.4 s gets count 2, and
    // one at 2.6 s starts again at 1.
    bool repeat = now - lastTap_.time <= kMultiTapSeconds &&
                  Vector2::Distance(pos, lastTap_.position) <= kMultiTapPixels;
    t.tapCount = repeat ? lastTap_.count + 1 : 1;
    touches_.push_back(t);
}

// ---- axes ----

void Input::SetAxisBinding(AxisBinding binding) {
    // Names are unique: binding a known name replaces its settings in place, while the smoothed
    // value in axisState_, keyed by name, carries on.
    for (auto& a : axes_) {
        if (a.name == binding.name) {
            a = std::move(binding);
            return;
        }
    }
    axes_.push_back(std::move(binding));
}

const AxisBinding* Input::FindAxis(std::string_view name) const {
    for (auto& a : axes_)
        if (a.name == name) return &a;
    return nullptr;
}

void Input::SetAxisOverride(std::string_view name, float value) {
    // The value is returned as given by both GetAxis and GetAxisRaw, with no clamp or dead zone,
    // even for a name that has no binding.
    overrides_[std::string(name)] = value;
}
void Input::ClearAxisOverride(std::string_view name) {
    overrides_.erase(std::string(name));
}

float Input::RawKeyAxis(const AxisBinding& b) const {
    float v = 0;
    for (KeyCode k : b.positive)
        if (GetKey(k)) v += 1;
    for (KeyCode k : b.negative)
        if (GetKey(k)) v -= 1;
    // Two keys for the same direction give 1 rather than 2, and opposite keys cancel to 0.
    return std::clamp(v, -1.0f, 1.0f);
}

float Input::RawValue(const AxisBinding& b) const {
    float v = 0;
    switch (b.source) {
        case AxisBinding::Source::Keys:
            v = RawKeyAxis(b);
            break;
        case AxisBinding::Source::PointerX:
            v = pointerDelta_.x * b.sensitivity;
            break;
        case AxisBinding::Source::PointerY:
            v = pointerDelta_.y * b.sensitivity;
            break;
        case AxisBinding::Source::ScrollWheel:
            v = scroll_.y * b.sensitivity;
            break;
    }
    return b.invert ? -v : v;
}

void Input::UpdateAxes(float dt) {
    for (auto& b : axes_) {
        // Pointer and wheel axes need no stored value; RawValue works them out from this frame's
        // deltas when asked.
        if (b.source != AxisBinding::Source::Keys) continue;
        float& value = axisState_[b.name].value;
        float target = RawValue(b);
        if (target != 0) {
            // With snap, reversing direction restarts from 0 instead of first winding back the old
            // value.
            if (b.snap && value * target < 0) value = 0;
            float step = b.sensitivity * dt;
            // Moves towards the target by at most one step without overshooting: with sensitivity
            // 3 and dt 0.1, holding a positive key gives 0.3, 0.6, 0.9, then 1.
            value = target > value ? std::min(target, value + step) : std::max(target, value - step);
        } else {
            float step = b.gravity * dt;
            // With no net key input the value falls back at the gravity rate and stops at exactly
            // 0 instead of swinging past it.
            value = value > 0 ? std::max(0.0f, value - step) : std::min(0.0f, value + step);
        }
    }
}

float Input::GetAxis(std::string_view name) const {
    if (auto it = overrides_.find(std::string(name)); it != overrides_.end()) return it->second;
    const AxisBinding* b = FindAxis(name);
    if (!b) {
        Log::Error("Input axis is not set up: " + std::string(name));
        return 0;
    }
    if (b->source != AxisBinding::Source::Keys) return RawValue(*b);
    // A key axis bound since the last BeginFrame may have no state yet and then reads as 0.
    auto it = axisState_.find(b->name);
    float v = it == axisState_.end() ? 0 : it->second.value;
    if (std::fabs(v) < b->deadZone) v = 0;
    return b->invert ? -v : v;
}

// Skips smoothing and the dead zone, so a key axis jumps to full value in the frame of the press,
// while GetAxis has moved by just one step.
float Input::GetAxisRaw(std::string_view name) const {
    if (auto it = overrides_.find(std::string(name)); it != overrides_.end()) return it->second;
    const AxisBinding* b = FindAxis(name);
    if (!b) {
        Log::Error("Input axis is not set up: " + std::string(name));
        return 0;
    }
    return RawValue(*b);
}

}  // namespace orva::engine
