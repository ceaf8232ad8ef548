/*
 * Turns a line-based text script into steps and plays them against a running world as injected
 * input, waits and checks. Parsing rejects a malformed line before anything runs, so the step
 * runner can index and convert arguments without testing them again. Before a world frame the
 * runner goes through steps until one needs more frames; that step is called again next frame and
 * keeps its place in a shared countdown and phase number, which are reset when it finishes. A
 * failure stores a message and stops the script. The model check looks at the last drawn frame, so
 * the caller has to hand that over after drawing.
 */
#include "apps/front/PlayScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "apps/front/ShotReport.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiDriver.h"

namespace orva::front {
namespace {

// Accepts a string only when the whole of it is one finite number: "12" passes, while "12px", "",
// " 12" and "inf" do not. std::from_chars ignores the locale, so a decimal point reads the same on
// any machine.
bool ParseFloat(const std::string& s, float& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// "30" frames or "2.5s" seconds, as a frame count at the fixed frame rate.
bool ParseDuration(const std::string& s, float frameSeconds, int& frames) {
    // The upper limit is an hour either way: 3600 seconds, or 3600 * 60 = 216000 frames. It also
    // keeps the conversion to int well in range.
    const bool seconds = !s.empty() && s.back() == 's';
    float v = 0;
    if (!ParseFloat(seconds ? s.substr(0, s.size() - 1) : s, v) || v < 0 || v > 3600 * (seconds ? 1 : 60))
        return false;
    // Seconds round up so a wait is not cut short: "2.5s" at 1/60 gives 150 frames. Plain frame
    // counts must be whole, so "30.5" returns false even though frames has been set to 30 by then.
    frames = seconds ? static_cast<int>(std::ceil(v / frameSeconds)) : static_cast<int>(v);
    return seconds || std::floor(v) == v;
}

// The bounds count the whitespace-separated words after the verb. Steps that end in free text
// therefore have a high ceiling of 1000, as each word of the text counts as one argument.
struct Shape {
    const char* verb;
    size_t minArgs, maxArgs;
};
constexpr Shape kShapes[] = {
    {"wait", 1, 1}, {"wait-for", 1, 2},   {"click", 1, 1},     {"tap", 1, 1},        {"key", 2, 2},
    {"move", 2, 2}, {"drag", 4, 5},       {"type", 1, 1000},   {"screenshot", 1, 1}, {"expect-text", 1, 1000},
    {"quit", 0, 0}, {"wait-drawn", 1, 2}, {"wait-seen", 1, 2}, {"wait-sound", 1, 2},
    {"mate-look", 1, 2}, {"wait-log", 2, 1000}};

// Screen pixels with the origin top-left (as a person reads a screenshot) to the input layer's.
engine::Vector2 FromTop(engine::World& w, float x, float y) {
    // With a screen 720 high, a y of 100 read from the top becomes 620 measured from the bottom.
    // The height is the world's current one, so the same script line follows the window's size.
    return {x, static_cast<float>(engine::Display::Of(w).screenHeight()) - y};
}

// A graphic of the widget or under it shows at least half opaque (its colour times its groups' alpha):
// for feedback that fades in and out and takes no clicks, such as a hit marker.
bool Drawn(engine::GameObject* widget) {
    if (!widget || !widget->activeInHierarchy()) return false;
    for (engine::ui::Graphic* g : widget->GetComponentsInChildren<engine::ui::Graphic>())
        if (g->isActiveAndEnabled() && g->displayColor().a >= 0.5f) return true;
    return false;
}

// The clip has started at least once in this world.
bool Heard(engine::World& world, const std::string& clip) {
    // Looks at the whole run so far, so a clip that started before the wait-sound step began
    // satisfies it at once.
    const auto& counts = engine::Audio::Of(world).playCounts();
    return counts.find(clip) != counts.end();
}

}  // namespace

// Watches the world's log for one text while a wait-log step runs; it keeps no lines.
class LogWatch : public engine::LogSink {
  public:
    explicit LogWatch(std::string text) : text_(std::move(text)) {}
    void Write(engine::LogLevel, std::string_view, std::string_view message) override {
        // Once true it stays true: later messages without the text cannot clear it before the step
        // looks.
        seen_ = seen_ || message.find(text_) != std::string_view::npos;
    }
    bool seen() const { return seen_; }

  private:
    std::string text_;
    bool seen_ = false;
};

// Stores the pointer and not a copy, so the draw list has to stay alive while later steps may look
// at it. Called after drawing, which makes the next BeforeFrame judge the frame just shown.
void PlayScript::SetView(const engine::DrawList* view, int width, int height) {
    view_ = view;
    viewWidth_ = width;
    viewHeight_ = height;
}

// One of the names, "A|B", has a model that the last drawn frame shows.
bool PlayScript::Seen(const engine::ui::UiDriver& ui, const std::string& names) const {
    if (!view_) return false;
    for (size_t at = 0; at <= names.size();) {
        // For "A|B" the first pass takes "A" (at 0, bar 1) and the second "B" (at 2, bar 3, the
        // string's end); at then becomes 4 and the loop stops. Clamping npos to the size is what
        // makes the last name work without a closing bar.
        const size_t bar = std::min(names.find('|', at), names.size());
        const engine::GameObject* go = ui.Find(names.substr(at, bar - at));
        if (go && ModelSeenUnder(*view_, *go, viewWidth_, viewHeight_)) return true;
        at = bar + 1;
    }
    return false;
}

std::optional<PlayScript> PlayScript::Parse(const std::string& text, std::string* error) {
    PlayScript script;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Load reads in binary, so a script saved with Windows line ends still carries its '\r'
        // here; left in, it would become part of the free text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        ScriptStep step;
        step.line = number;
        // Skipped lines still advance number, so messages name the line as an editor shows it.
        if (!(words >> step.verb) || step.verb[0] == '#') continue;
        // Only blanks can precede the verb, so the first match is the verb itself. The rest is cut
        // from the raw line and not rebuilt from args, which keeps repeated spaces inside typed or
        // expected text.
        const size_t after = line.find(step.verb) + step.verb.size();
        const size_t restAt = line.find_first_not_of(" \t", after);
        step.rest = restAt == std::string::npos ? "" : line.substr(restAt);
        for (std::string w; words >> w;) step.args.push_back(w);
        const Shape* shape = nullptr;
        for (const Shape& s : kShapes)
            if (step.verb == s.verb) shape = &s;
        auto bad = [&](const std::string& why) {
            if (error) *error = "script line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!shape) return bad("unknown step \"" + step.verb + "\"");
        // This has to come before the checks below, which read args[0] and args[1] directly.
        if (step.args.size() < shape->minArgs || step.args.size() > shape->maxArgs)
            return bad("wrong number of arguments for " + step.verb);
        // Scratch results: the values are parsed here just to reject bad ones, and Run parses the
        // strings again with the real frame length.
        int frames = 0;
        float number1 = 0;
        if (step.verb == "wait" && !ParseDuration(step.args[0], 1.0f / 60, frames))
            return bad("wait needs frames (30) or seconds (2.5s)");
        // The "s" is added here, so a timeout is written as a bare number: "5" is tested as "5s",
        // while a script's own "5s" becomes "5ss" and is refused.
        if ((step.verb == "wait-for" || step.verb == "wait-drawn" || step.verb == "wait-seen" ||
             step.verb == "wait-sound") &&
            step.args.size() == 2 && !ParseDuration(step.args[1] + "s", 1.0f / 60, frames))
            return bad(step.verb + " takes a timeout in seconds");
        if (step.verb == "key" && (step.args[0] != "down" && step.args[0] != "up" && step.args[0] != "press"))
            return bad("key needs down, up or press");
        // Run dereferences the result of the same lookup without a test and relies on this check.
        if (step.verb == "key" && !engine::KeyCodeFromName(step.args[1]))
            return bad("unknown key " + step.args[1]);
        // Stops at four numbers because a fifth argument of drag is a duration, checked next.
        if (step.verb == "move" || step.verb == "drag")
            for (size_t i = 0; i < 4 && i < step.args.size(); ++i)
                if (!ParseFloat(step.args[i], number1)) return bad(step.verb + " needs pixel coordinates");
        // Zero frames are refused because Run divides by this count. Seconds work too: "0.5s" is
        // 30 frames.
        if (step.verb == "drag" && step.args.size() == 5 &&
            (!ParseDuration(step.args[4], 1.0f / 60, frames) || frames < 1))
            return bad("drag takes a number of frames");
        if (step.verb == "wait-log") {
            if (!ParseDuration(step.args[0] + "s", 1.0f / 60, frames)) return bad("wait-log needs seconds, then the text");
            // Cuts the seconds and one separator off the text: "5 player joined" loses two
            // characters and leaves "player joined". The min keeps substr from throwing when there
            // is less text than that.
            step.rest = step.rest.substr(std::min(step.rest.size(), step.args[0].size() + 1));
        }
        if (step.verb == "mate-look" && (!ParseFloat(step.args[0], number1) || std::fabs(number1) > 90 ||
                                         (step.args.size() == 2 && step.args[1] != "aim")))
            return bad("mate-look needs degrees up (-90 to 90) and optionally aim");
        if (step.verb == "expect-text") {
            // The name, then the expected text (which may hold spaces).
            const size_t space = step.rest.find(' ');
            // "expect-text Title Play now" ends up as args {"Title"} and rest "Play now". With no
            // space after the name the expected text is empty, so the widget must show nothing.
            step.args = {step.rest.substr(0, space)};
            step.rest = space == std::string::npos ? "" : step.rest.substr(space + 1);
        }
        script.steps_.push_back(std::move(step));
    }
    return script;
}

std::optional<PlayScript> PlayScript::Load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read script " + file.string();
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

// Setting done_ is what ends the loop in BeforeFrame, so after a failure it does not matter
// whether Run returns true or false.
void PlayScript::Fail(const ScriptStep& s, const std::string& why) {
    failure_ = "script line " + std::to_string(s.line) + " (" + s.verb + "): " + why;
    engine::Log::Error(failure_);
    done_ = true;
}

std::optional<std::filesystem::path> PlayScript::TakeScreenshotRequest() {
    auto shot = std::move(screenshot_);
    // Moving from an optional leaves it holding a moved-from value, so it must be cleared by hand.
    // Otherwise the request would look pending and BeforeFrame would stop after each finished
    // step.
    screenshot_.reset();
    return shot;
}

void PlayScript::BeforeFrame(engine::World& world, float frameSeconds) {
    // Steps that take no frame run back to back; a step that waits holds the rest until it is done.
    while (!done_ && next_ < steps_.size()) {
        // False means the step wants another frame or has failed. next_ stays put, and the step's
        // countdown and phase carry over to the next call.
        if (!Run(steps_[next_], world, frameSeconds)) return;
        ++next_;
        // -1 marks a countdown not yet started, which the waiting steps test to set themselves up
        // once. Both must be reset here or the next step would inherit a half-used state.
        framesLeft_ = -1;
        phase_ = 0;
        if (screenshot_) return;  // the shot is of the frame about to be drawn
    }
    // Reached in the same call that finishes the last step. A script ending in a screenshot
    // returns above instead and is done one frame later.
    if (next_ >= steps_.size()) done_ = true;
}

namespace {

// Why a shown widget cannot be pressed: what lies on top of it at its centre.
std::string CoveredBy(engine::World& world, const engine::ui::UiDriver& ui, const std::string& name) {
    // Gives an explanation for the failure message only. It is empty when the widget has no centre
    // to test, and otherwise names the top graphic by its path from the root, such as
    // "Menu/Panel/Shade".
    const auto at = ui.CenterOf(name);
    if (!at) return {};
    const engine::ui::Graphic* top = engine::ui::EventSystem::Of(world).RaycastTop(*at);
    if (!top) return " (nothing takes a press at its centre)";
    std::string path = top->gameObject()->name();
    for (const engine::Transform* t = top->transform()->parent(); t; t = t->parent())
        path = t->gameObject()->name() + "/" + path;
    return " (covered by " + path + ")";
}

}  // namespace

// Called once a frame for the current step until it returns true. Everything that must survive
// between calls lives in framesLeft_, phase_ and logWatch_; the locals, the UiDriver among them,
// are made anew each time.
bool PlayScript::Run(const ScriptStep& s, engine::World& world, float frameSeconds) {
    engine::Input& input = engine::Input::Of(world);
    engine::ui::UiDriver ui(world, frameSeconds);
    if (s.verb == "wait") {
        if (framesLeft_ < 0) ParseDuration(s.args[0], frameSeconds, framesLeft_);
        // "wait 30" returns false on 30 calls, as the count goes from 30 to 1, and true on the
        // 31st, so 30 frames pass. "wait 0" finishes at once.
        return framesLeft_-- <= 0;
    }
    if (s.verb == "wait-drawn") {
        if (framesLeft_ < 0) {
            // The timed waits share this pattern: set up on the first call, test the condition,
            // then count down. The test comes before the countdown, so a timeout of 0 still gets
            // one look, and the default 20 s is 1200 frames at 1/60.
            framesLeft_ = 0;
            ParseDuration((s.args.size() == 2 ? s.args[1] : std::string("20")) + "s", frameSeconds,
                          framesLeft_);
        }
        if (Drawn(ui.Find(s.args[0]))) return true;
        if (framesLeft_-- <= 0) Fail(s, "widget " + s.args[0] + " was not drawn");
        return false;
    }
    if (s.verb == "wait-log") {
        if (framesLeft_ < 0) {
            framesLeft_ = 0;
            ParseDuration(s.args[0] + "s", frameSeconds, framesLeft_);
            // The watch joins the log when the step first runs, so messages written before that do
            // not count.
            logWatch_ = std::make_shared<LogWatch>(s.rest);
            world.log().AddSink(logWatch_);
        }
        // Both are read before deciding, and seen wins: a message that arrives in the last allowed
        // frame still passes the step.
        const bool seen = logWatch_->seen(), over = framesLeft_-- <= 0;
        if (!seen && !over) return false;
        // Runs on success and on timeout alike. The sink is taken off the log by address, so this
        // has to precede the reset that lets go of the watch.
        world.log().RemoveSink(logWatch_.get());
        logWatch_.reset();
        if (!seen) Fail(s, "nothing logged \"" + s.rest + "\"");
        return seen;
    }
    if (s.verb == "wait-seen" || s.verb == "wait-sound") {
        if (framesLeft_ < 0) {
            framesLeft_ = 0;
            ParseDuration((s.args.size() == 2 ? s.args[1] : std::string("20")) + "s", frameSeconds,
                          framesLeft_);
        }
        // The sound check asks about the whole run, while the model check asks about the last
        // drawn frame and so cannot pass before one exists.
        if (s.verb == "wait-sound" ? Heard(world, s.args[0]) : Seen(ui, s.args[0])) return true;
        if (framesLeft_-- <= 0)
            Fail(s, s.verb == "wait-sound" ? "no sound " + s.args[0] + " started"
                                           : "no model under " + s.args[0] + " came into view");
        return false;
    }
    if (s.verb == "wait-for") {
        if (framesLeft_ < 0) {
            framesLeft_ = 0;
            ParseDuration((s.args.size() == 2 ? s.args[1] : std::string("20")) + "s", frameSeconds,
                          framesLeft_);
        }
        // Shown, not covered and, for a button or toggle, enabled: a person could press it.
        if (ui.IsTopAt(s.args[0])) {
            engine::GameObject* go = ui.Find(s.args[0]);
            auto* sel = go ? go->GetComponent<engine::ui::Selectable>() : nullptr;
            // A widget without a Selectable, such as a plain label, passes on being topmost alone.
            // A disabled button keeps the step waiting until it is enabled or time runs out.
            if (!sel || sel->interactable) return true;
        }
        if (framesLeft_-- <= 0) Fail(s, "no active widget " + s.args[0] + CoveredBy(world, ui, s.args[0]));
        return false;
    }
    if (s.verb == "click" || s.verb == "tap") {
        // Pressed on one frame and released on the next, as a person's click reaches the widget.
        // A click is what the window's left button does: a finger when touch is emulated.
        const bool touch = s.verb == "tap" || !engine::ui::EventSystem::Of(world).routeMouse;
        // The step takes three calls: the first presses (phase_ becomes 1), the second releases
        // (2), and the third returns true (3). The position is looked up once, at the press, so a
        // widget that moves afterwards is not followed.
        if (phase_++ == 0) {
            const auto at = ui.CenterOf(s.args[0]);
            if (!at) return Fail(s, "no active widget " + s.args[0]), false;
            if (touch)
                input.BeginTouch(0, *at);
            else
                input.MovePointer(*at), input.PressMouseButton(0);
            return false;
        }
        if (phase_ == 2) {
            if (touch)
                input.EndTouch(0);
            else
                input.ReleaseMouseButton(0);
            return false;
        }
        return true;  // a frame after the release, so a next press is a new one
    }
    if (s.verb == "key") {
        const engine::KeyCode key = *engine::KeyCodeFromName(s.args[1]);
        if (s.args[0] == "down") return input.PressKey(key), true;
        if (s.args[0] == "up") return input.ReleaseKey(key), true;
        // A press spans two frames so the game can see the key held in between. The release
        // returns true, so the next step starts in that same frame.
        if (phase_++ == 0) return input.PressKey(key), false;
        return input.ReleaseKey(key), true;
    }
    if (s.verb == "move") {
        float x = 0, y = 0;
        ParseFloat(s.args[0], x), ParseFloat(s.args[1], y);
        input.MovePointer(FromTop(world, x, y));
        return true;
    }
    if (s.verb == "drag") {
        float v[4] = {};
        for (int i = 0; i < 4; ++i) ParseFloat(s.args[static_cast<size_t>(i)], v[i]);
        int frames = 10;
        // Without a fifth argument the drag keeps the default of 10 frames.
        if (s.args.size() == 5) ParseDuration(s.args[4], frameSeconds, frames);
        const engine::Vector2 from = FromTop(world, v[0], v[1]), to = FromTop(world, v[2], v[3]);
        const bool touch = !engine::ui::EventSystem::Of(world).routeMouse;
        if (phase_ == 0) {
            if (touch)
                input.BeginTouch(0, from);
            else
                input.MovePointer(from), input.PressMouseButton(0);
        }
        // With 10 frames, phase 0 presses at the start, phases 1 to 10 move by tenths until t is
        // 1, and phase 11 releases. The end point is thus held for a frame before the button or
        // finger goes up.
        if (phase_ > frames) return (touch ? input.EndTouch(0) : input.ReleaseMouseButton(0)), true;
        const float t = static_cast<float>(phase_) / static_cast<float>(frames);
        const engine::Vector2 at = from + (to - from) * t;
        // Phase 0 is left out because the press above has already put the pointer or finger at the
        // start.
        if (phase_ > 0) touch ? input.MoveTouch(0, at) : input.MovePointer(at);
        ++phase_;
        return false;
    }
    if (s.verb == "type") return input.TypeText(s.rest), true;
    // Only notes the file name. BeforeFrame then stops, so later steps cannot change the picture
    // before it is drawn and taken.
    if (s.verb == "screenshot") return screenshot_ = s.args[0], true;
    if (s.verb == "expect-text") {
        if (!ui.Find(s.args[0])) return Fail(s, "no active widget " + s.args[0]), false;
        const std::string shown = ui.TextOf(s.args[0]);
        // Compares once and does not wait for the text to change, so a script needs a wait step
        // before it when the text is still to come.
        if (shown != s.rest) Fail(s, "\"" + s.args[0] + "\" shows \"" + shown + "\", not \"" + s.rest + "\"");
        return true;
    }
    if (s.verb == "mate-look") {
        float pitch = 0;
        ParseFloat(s.args[0], pitch);
        // A second argument can only be "aim", as Parse refuses any other, so counting the
        // arguments is enough. An unset callback and one that returns false fail the step alike.
        if (!mateLook || !mateLook(pitch, s.args.size() == 2)) Fail(s, "this run has no team mates (--mates)");
        return true;
    }
    if (s.verb == "quit") {
        // Ends the script as a success: steps after it are not run and no failure is stored.
        done_ = true;
        return true;
    }
    return true;
}

}  // namespace orva::front
