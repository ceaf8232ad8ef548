// Scripts for `orva play --script`: what parses, what is refused with the line it is on, and the
// steps' effect on a world's input frame by frame.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "apps/front/PlayScript.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"

namespace orva::front {
namespace {

// Covers play scripts from text to effect. Parse either yields a script or fills in an error that
// names the problem. A parsed script is then driven by calling BeforeFrame ahead of each world
// frame, so that the steps' input is in place when the frame runs. Steps that need no waiting run
// on within one call, waits hold the script over several, and a failing step finishes it with a
// message.
TEST(PlayScript, MalformedStepsAreRefusedWithTheirLine) {
    // Each pair holds a script and a fragment of the expected error, so the rest of the wording
    // can change freely. The second case puts a comment first to show that skipped lines still
    // count towards the line number.
    const std::pair<const char*, const char*> bad[] = {
        {"jump 3", "line 1: unknown step"},    {"# fine\nwait", "line 2: wrong number"},
        {"wait soon", "wait needs"},           {"wait 1.5", "wait needs"},
        {"key down NoSuchKey", "unknown key"}, {"key hold W", "key needs"},
        {"move 10 ten", "pixel coordinates"},  {"drag 0 0 10 10 0", "number of frames"},
        {"wait-for Button soon", "timeout"},   {"screenshot", "wrong number"},
        {"wait-drawn Marker soon", "timeout"}, {"wait-drawn", "wrong number"},
        {"mate-look up", "mate-look needs"},   {"mate-look 120", "mate-look needs"},
        {"mate-look 30 fire", "mate-look needs"}, {"wait-log soon Flag taken", "wait-log needs"},
        {"wait-log 5", "wrong number"},
    };
    for (const auto& [text, why] : bad) {
        std::string error;
        EXPECT_FALSE(PlayScript::Parse(text, &error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << text << " -> " << error;
    }
    std::string error;
    // Mixes what the parser must tolerate: a blank line, a comment, a carriage return before the
    // line break, and text arguments with spaces. Blank and comment lines are not steps, which
    // leaves seven. The wait in seconds is valid, while the fractional frame count above is
    // refused.
    const auto ok = PlayScript::Parse(
        "\n# a walk\nwait 2s\r\nclick Play\ntype Some Name\nexpect-text Title HELLO THERE\n"
        "key press Escape\ndrag 1 2 3 4 10\nquit\n",
        &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->stepCount(), 7u);
    // A file that cannot be read gives no script, just as bad text does.
    EXPECT_FALSE(PlayScript::Load("/no/such/script.txt", &error));
}

TEST(PlayScript, StepsInjectInputFrameByFrameAndStopAtAFailure) {
    engine::World world(engine::WorldOptions{"script", 1, 0.02f, false});
    engine::World::Scope scope(world);
    engine::Display::Of(world).SetResolution(200, 100);
    std::string error;
    auto script = PlayScript::Parse(
        "key down W\nwait 2\nkey up W\nmove 10 20\nscreenshot shot.png\n"
        "expect-text NoSuchWidget hi\nwait 5\n",
        &error);
    ASSERT_TRUE(script) << error;
    engine::Input& input = engine::Input::Of(world);
    // The script goes first, so a key it presses is already down in the same frame.
    auto frame = [&] {
        script->BeforeFrame(world, 1.0f / 60);
        world.Frame(1.0f / 60);
    };
    // Frame by frame: the first call presses W and starts the wait, the second still waits, and
    // the third releases W, moves the cursor and asks for the screenshot.
    frame();
    EXPECT_TRUE(input.GetKey(engine::KeyCode::W));
    frame();
    EXPECT_TRUE(input.GetKey(engine::KeyCode::W)) << "held through the two frames of the wait";
    frame();
    EXPECT_FALSE(input.GetKey(engine::KeyCode::W));
    // The screen is 100 high and the engine counts from the bottom, so script row 20 becomes 100 -
    // 20 = 80.
    EXPECT_EQ(input.mousePosition().y, 80) << "script pixels count from the top";
    EXPECT_EQ(script->TakeScreenshotRequest(), std::filesystem::path("shot.png"));
    // Taking the request clears it, so one screenshot step gives one picture.
    EXPECT_FALSE(script->TakeScreenshotRequest());
    frame();
    EXPECT_TRUE(script->finished());
    EXPECT_TRUE(script->failed());
    EXPECT_NE(script->failure().find("line 6"), std::string::npos) << script->failure();
}

// wait-log holds the script until the world logs the text (after the step began), and fails at its time-out.
TEST(PlayScript, WaitLogHoldsUntilTheTextIsLoggedOrItsTimeRunsOut) {
    engine::World world(engine::WorldOptions{"script", 1, 0.02f, false});
    engine::World::Scope scope(world);
    std::string error;
    // The two spaces inside the text are deliberate: they must survive parsing, or the logged line
    // would not match.
    auto script = PlayScript::Parse("wait-log 1 Flag: you took the  Recon flag\nwait-log 0.1 never said\n", &error);
    ASSERT_TRUE(script) << error;
    auto frame = [&] {
        script->BeforeFrame(world, 1.0f / 60);
        world.Frame(1.0f / 60);
    };
    frame();
    world.log().Info("Flag: you took the  Recon");  // not the whole text
    frame();
    // The text may stand anywhere in a logged line, here with words before and after it.
    world.log().Info("match: Flag: you took the  Recon flag, at last");
    frame();
    frame();
    EXPECT_FALSE(script->finished()) << "the second wait is on";
    // A time-out of 0.1 seconds is about 6 frames at 60 a second, so 10 are enough; the limit
    // keeps a wait that does not end from hanging the test.
    for (int i = 0; i < 10 && !script->finished(); ++i) frame();
    ASSERT_TRUE(script->failed());
    EXPECT_NE(script->failure().find("line 2"), std::string::npos) << script->failure();
    // The failure quotes the awaited text, so a reader of the run sees what was missing.
    EXPECT_NE(script->failure().find("never said"), std::string::npos) << script->failure();
}

// The mates' pose goes to whoever runs them; a run without mates fails the step rather than pass over it.
TEST(PlayScript, MateLookHandsItsPoseToTheRunsMatesAndFailsWithoutAny) {
    engine::World world(engine::WorldOptions{"script", 1, 0.02f, false});
    engine::World::Scope scope(world);
    std::string error;
    auto script = PlayScript::Parse("mate-look 35 aim\nmate-look -20.5\n", &error);
    ASSERT_TRUE(script) << error;
    std::vector<std::pair<float, bool>> asked;
    // The comma expression records the pose and then returns true, which tells the script that
    // mates were there to take it.
    script->mateLook = [&](float pitch, bool aim) { return asked.push_back({pitch, aim}), true; };
    script->BeforeFrame(world, 1.0f / 60);
    // Both steps are done after one BeforeFrame and no world frame, since handing over a pose does
    // not wait.
    EXPECT_TRUE(script->finished());
    EXPECT_FALSE(script->failed()) << script->failure();
    // The aim word sets the flag and leaving it out clears it; the sign and fraction of the pitch
    // are kept.
    EXPECT_EQ(asked, (std::vector<std::pair<float, bool>>{{35.0f, true}, {-20.5f, false}}));

    // No mateLook is set on this script, so its first step fails at once and the wait behind it is
    // not reached.
    auto lonely = PlayScript::Parse("mate-look 10\nwait 5\n", &error);
    ASSERT_TRUE(lonely) << error;
    lonely->BeforeFrame(world, 1.0f / 60);
    EXPECT_TRUE(lonely->failed());
    EXPECT_NE(lonely->failure().find("no team mates"), std::string::npos) << lonely->failure();
}

}  // namespace
}  // namespace orva::front
