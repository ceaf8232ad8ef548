// Window input as the input layer sees it: keys, cursor space, typed text and the emulated finger.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "apps/front/FrontInput.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"

namespace orva::front {
namespace {

using engine::KeyCode;

// Checks the path from window events to engine input in two layers. The free functions are tested
// first, as plain conversions of keys, cursor positions and code points. The PointerFeed tests
// then push moves and presses into a world's Input and run a frame before reading the result,
// since input is observed frame by frame. The last test carries the same feed on to a UI button,
// once as a mouse and once as a finger.
TEST(FrontInput, KeysMapToTheEngineSet) {
    const std::pair<int, std::optional<KeyCode>> cases[] = {
        {GLFW_KEY_A, KeyCode::A},
        {GLFW_KEY_Z, KeyCode::Z},
        {GLFW_KEY_0, KeyCode::Alpha0},
        {GLFW_KEY_9, KeyCode::Alpha9},
        {GLFW_KEY_F12, KeyCode::F12},
        {GLFW_KEY_ESCAPE, KeyCode::Escape},
        {GLFW_KEY_KP_ENTER, KeyCode::KeypadEnter},
        {GLFW_KEY_RIGHT_ALT, KeyCode::RightAlt},
        {GLFW_KEY_LEFT, KeyCode::LeftArrow},
        {GLFW_KEY_F13, std::nullopt},
        {GLFW_KEY_UNKNOWN, std::nullopt},
        {GLFW_KEY_CAPS_LOCK, std::nullopt},
    };
    for (const auto& [glfw, expected] : cases) EXPECT_EQ(KeyFromGlfw(glfw), expected) << glfw;
}

TEST(FrontInput, CursorBecomesFramebufferPixelsFromTheLowerLeft) {
    EXPECT_EQ(CursorToScreen(0, 0, 800, 600, 800, 600), (engine::Vector2{0, 600}));
    // The vertical axis flips: 500 down from the top of a 600 high window is 600 - 500 = 100 up
    // from the bottom.
    EXPECT_EQ(CursorToScreen(100, 500, 800, 600, 800, 600), (engine::Vector2{100, 100}));
    // The framebuffer has twice the window's size, so the flipped point (100, 100) doubles to
    // (200, 200).
    EXPECT_EQ(CursorToScreen(100, 500, 800, 600, 1600, 1200), (engine::Vector2{200, 200}));  // dense display
    // With zero sizes the scale acts as 1 and the height as 0, giving 0 - 5 = -5 for y.
    EXPECT_EQ(CursorToScreen(5, 5, 0, 0, 0, 0), (engine::Vector2{5, -5}));  // minimised: no division by zero
}

TEST(FrontInput, CodePointsEncodeAsUtf8) {
    // One case for each encoded length, from one to four bytes, then two values that have no UTF-8
    // form: a surrogate and the first number past the Unicode range. Both give an empty string.
    EXPECT_EQ(EncodeUtf8('a'), "a");
    EXPECT_EQ(EncodeUtf8(0xE9), "\xC3\xA9");
    EXPECT_EQ(EncodeUtf8(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(EncodeUtf8(0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8(0xD800), "");
    EXPECT_EQ(EncodeUtf8(0x110000), "");
}

// Gives each test its own world and that world's Input. The member order matters: members are
// built in the order declared, and both scope and input need the world to exist.
class PointerFeedTest : public ::testing::Test {
  protected:
    PointerFeedTest()
        : world(engine::WorldOptions{"feed", 1, 0.02f, false}),
          scope(world),
          input(engine::Input::Of(world)) {}
    void Frame() { world.Frame(1.0f / 60); }
    engine::World world;
    engine::World::Scope scope;
    engine::Input& input;
};

TEST_F(PointerFeedTest, EmulatedTouchMakesTheLeftButtonFingerZero) {
    PointerFeed feed(input, true);
    feed.MovedTo({10, 20});
    feed.Pressed(0);
    Frame();
    // An assertion that stops the test, because reading touch 0 makes no sense without a touch.
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).position, (engine::Vector2{10, 20}));
    // The press must show up as a finger instead of button 0, not as both, or one click would
    // count twice.
    EXPECT_FALSE(input.GetMouseButton(0));

    feed.MovedTo({30, 20});
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Moved);
    // The delta is the step since the last frame: 30 - 10 = 20 across and none up.
    EXPECT_EQ(input.GetTouch(0).deltaPosition, (engine::Vector2{20, 0}));

    feed.Pressed(1);  // other buttons stay mouse buttons
    feed.Released(0);
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
    EXPECT_TRUE(input.GetMouseButton(1));
    // The ended touch stays readable for one frame, so code polling once a frame can see it; the
    // next frame clears it.
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(PointerFeedTest, WithoutEmulationTheMouseStaysAMouse) {
    PointerFeed feed(input, false);
    feed.MovedTo({5, 6});
    feed.Pressed(0);
    Frame();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_EQ(input.mousePosition(), (engine::Vector2{5, 6}));
    // A locked cursor has no useful position, so the feed takes the movement itself and it must
    // arrive unchanged as the delta.
    feed.MovedBy({3, -1});  // a locked cursor
    Frame();
    EXPECT_EQ(input.mouseDelta(), (engine::Vector2{3, -1}));
}

TEST_F(PointerFeedTest, LosingFocusCancelsTheFingerAndReleasesKeys) {
    PointerFeed feed(input, true);
    input.PressKey(KeyCode::W);
    feed.Pressed(0);
    Frame();
    // The window gets no release events while unfocused, so without this a held key or finger
    // would stay down. The finger ends as Canceled, not Ended, so that it is not taken for a
    // completed tap.
    feed.FocusLost();
    Frame();
    EXPECT_FALSE(input.GetKey(KeyCode::W));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Canceled);
    feed.Released(0);  // the release that follows the refocus starts nothing
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
}

// A click made with the window's mouse reaches a button once, as a mouse or as the emulated finger.
TEST_F(PointerFeedTest, AClickReachesAButtonOnceEitherWay) {
    // Matches the sizes given to CursorToScreen below, so window and screen coordinates agree
    // apart from the vertical flip.
    engine::Display::Of(world).SetResolution(800, 600);
    auto& events = engine::ui::EventSystem::Of(world);
    engine::GameObject* canvas = engine::ui::CreateUiObject(world, "Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    engine::GameObject* go = engine::ui::CreateUiObject(world, "Button", canvas->transform());
    static_cast<engine::ui::RectTransform*>(go->transform())->setSizeDelta({200, 100});
    go->AddComponent<engine::ui::Image>();
    int clicks = 0;
    go->AddComponent<engine::ui::Button>()->onClick.AddListener([&] { ++clicks; });
    Frame();

    for (const bool touch : {false, true}) {
        clicks = 0;
        // With emulation on, the finger already drives the UI; routing the mouse as well could
        // deliver the same click a second time.
        events.routeMouse = !touch;  // as the window sets it
        PointerFeed feed(input, touch);
        feed.MovedTo(CursorToScreen(400, 300, 800, 600, 800, 600));  // the window's centre
        Frame();
        feed.Pressed(0);
        Frame();
        feed.Released(0);
        Frame();
        // One more frame after the release gives a late duplicate click the chance to show before
        // the count is checked.
        Frame();
        EXPECT_EQ(clicks, 1) << (touch ? "finger" : "mouse");
        // Window point (10, 10) becomes screen point (10, 590), far from the 200 by 100 button, so
        // the count must stay at 1.
        feed.MovedTo(CursorToScreen(10, 10, 800, 600, 800, 600));  // off the button
        feed.Pressed(0);
        Frame();
        feed.Released(0);
        Frame();
        EXPECT_EQ(clicks, 1) << (touch ? "finger" : "mouse");
    }
}

}  // namespace
}  // namespace orva::front
