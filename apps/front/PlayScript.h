// PlayScript.h -- scripted input for `orva play --script FILE`: one step a line, run frame by frame
// against the live window so a test (or anyone reproducing a fault) plays the game as a person would.
//
//   wait 30            frames            wait 2.5s          seconds of fixed frames
//   wait-for NAME [S]  until widget NAME is shown and uncovered (fails after S seconds, default 20)
//   wait-drawn NAME [S]   until a graphic of widget NAME is drawn at least half opaque (same timeout)
//   wait-seen NAME[|NAME...] [S]   until a model under object NAME shows its tinted parts, unhidden
//   wait-sound CLIP [S]   until the sound CLIP has started (played aloud or not)
//   wait-log S TEXT    until the world logs a line holding TEXT (the rest of the line), at most S seconds
//   click NAME         as the left button would (finger 0 when touch is emulated); tap NAME: finger 0
//   key down|up|press KEY   (KeyCode names: W, Space, Escape, Tab, Alpha1, ...)
//   move X Y           pointer to screen pixels (origin top-left)
//   drag X1 Y1 X2 Y2 [FRAMES]   button held from the first point to the second
//   type TEXT          the rest of the line as typed text (into the focused field)
//   screenshot FILE    the next drawn frame as a PNG, with FILE.json describing what it shows
//   expect-text NAME TEXT   the widget's plain text must be TEXT (the rest of the line)
//   mate-look DEGREES [aim]   the run's team mates (--mates) look DEGREES up (negative: down), aiming or not
//   quit
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Vector2.h"

namespace orva::engine {
class World;
struct DrawList;
namespace ui {
class UiDriver;
}
}  // namespace orva::engine

namespace orva::front {

class LogWatch;

struct ScriptStep {
    std::string verb;
    std::vector<std::string> args;
    std::string rest;  // the line after the verb (for type / expect-text)
    int line = 0;
};

class PlayScript {
  public:
    // Parses a script; nothing with error set (naming the line) when a step is malformed.
    static std::optional<PlayScript> Parse(const std::string& text, std::string* error);
    static std::optional<PlayScript> Load(const std::filesystem::path& file, std::string* error);

    // Runs before each world frame: injects input and moves through the steps that finish now.
    void BeforeFrame(engine::World& world, float frameSeconds);
    // The frame last drawn, for wait-seen (kept until the next one; none before the first).
    void SetView(const engine::DrawList* view, int width, int height);
    // A screenshot the frame just drawn should be written to (cleared once taken).
    std::optional<std::filesystem::path> TakeScreenshotRequest();

    // What mate-look asks of the run's team mates; false (the step fails) when the run has none.
    std::function<bool(float pitchDegrees, bool aim)> mateLook;

    bool finished() const { return done_; }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    size_t stepCount() const { return steps_.size(); }

  private:
    bool Run(const ScriptStep& s, engine::World& world, float frameSeconds);  // true when the step is done
    void Fail(const ScriptStep& s, const std::string& why);
    bool Seen(const engine::ui::UiDriver& ui, const std::string& names) const;

    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    bool done_ = false;
    std::string failure_;
    // The step in progress.
    int framesLeft_ = -1;
    int phase_ = 0;
    std::optional<std::filesystem::path> screenshot_;
    std::shared_ptr<LogWatch> logWatch_;  // wait-log: on the world's log while the step runs
    const engine::DrawList* view_ = nullptr;
    int viewWidth_ = 0, viewHeight_ = 0;
};

}  // namespace orva::front
