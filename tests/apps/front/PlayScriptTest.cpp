// Scripts for `orva play --script`: what parses, what is refused with the line it is on, and the
// steps' effect on a world's input frame by frame.
#include <gtest/gtest.h>

#include "apps/front/PlayScript.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"

namespace orva::front {
namespace {

TEST(PlayScript, MalformedStepsAreRefusedWithTheirLine) {
    const std::pair<const char*, const char*> bad[] = {
        {"jump 3", "line 1: unknown step"},    {"# fine\nwait", "line 2: wrong number"},
        {"wait soon", "wait needs"},           {"wait 1.5", "wait needs"},
        {"key down NoSuchKey", "unknown key"}, {"key hold W", "key needs"},
        {"move 10 ten", "pixel coordinates"},  {"drag 0 0 10 10 0", "number of frames"},
        {"wait-for Button soon", "timeout"},   {"screenshot", "wrong number"},
        {"wait-drawn Marker soon", "timeout"}, {"wait-drawn", "wrong number"},
    };
    for (const auto& [text, why] : bad) {
        std::string error;
        EXPECT_FALSE(PlayScript::Parse(text, &error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << text << " -> " << error;
    }
    std::string error;
    const auto ok = PlayScript::Parse(
        "\n# a walk\nwait 2s\r\nclick Play\ntype Some Name\nexpect-text Title HELLO THERE\n"
        "key press Escape\ndrag 1 2 3 4 10\nquit\n",
        &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->stepCount(), 7u);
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
    auto frame = [&] {
        script->BeforeFrame(world, 1.0f / 60);
        world.Frame(1.0f / 60);
    };
    frame();
    EXPECT_TRUE(input.GetKey(engine::KeyCode::W));
    frame();
    EXPECT_TRUE(input.GetKey(engine::KeyCode::W)) << "held through the two frames of the wait";
    frame();
    EXPECT_FALSE(input.GetKey(engine::KeyCode::W));
    EXPECT_EQ(input.mousePosition().y, 80) << "script pixels count from the top";
    EXPECT_EQ(script->TakeScreenshotRequest(), std::filesystem::path("shot.png"));
    EXPECT_FALSE(script->TakeScreenshotRequest());
    frame();
    EXPECT_TRUE(script->finished());
    EXPECT_TRUE(script->failed());
    EXPECT_NE(script->failure().find("line 6"), std::string::npos) << script->failure();
}

}  // namespace
}  // namespace orva::front
