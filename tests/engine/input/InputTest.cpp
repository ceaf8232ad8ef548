// Input state per frame: keys, touches with their phases, the smoothed axes, and display settings.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"

namespace orva::engine {
namespace {

// Gives each test a fresh world with its Input. The tests feed in events, run a frame so that they
// take effect, and then read the state.
class InputFrames : public ::testing::Test {
  protected:
    // Must stay above in, because members are initialised in order of declaration and Input::Of
    // needs a finished world.
    World world{WorldOptions{"input", 1, 0.02f, false}};
    Input& in = Input::Of(world);
    void Frame(float dt = 0.1f) { world.Frame(dt); }
};

TEST_F(InputFrames, KeysAreDownHeldAndUpOnTheRightFrames) {
    in.PressKey(KeyCode::W);
    Frame();
    EXPECT_TRUE(in.GetKeyDown(KeyCode::W) && in.GetKey(KeyCode::W) && !in.GetKeyUp(KeyCode::W));
    // With no new event, the down state ends after its one frame while the held state goes on
    // until the release.
    Frame();
    EXPECT_TRUE(!in.GetKeyDown(KeyCode::W) && in.GetKey(KeyCode::W));
    in.ReleaseKey(KeyCode::W);
    Frame();
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W) && !in.GetKey(KeyCode::W));
    // A tap within one frame is seen as both down and up.
    in.PressKey(KeyCode::Space);
    in.ReleaseKey(KeyCode::Space);
    in.PressMouseButton(0);
    in.ReleaseMouseButton(0);
    Frame();
    EXPECT_TRUE(in.GetKeyDown(KeyCode::Space) && in.GetKeyUp(KeyCode::Space) && !in.GetKey(KeyCode::Space));
    EXPECT_TRUE(in.GetMouseButtonDown(0) && in.GetMouseButtonUp(0));
    Frame();
    EXPECT_FALSE(in.anyKey() || in.anyKeyDown());
}

TEST_F(InputFrames, TouchPhasesDeltasAndTaps) {
    in.BeginTouch(0, {100, 100});
    Frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    // The delta is the movement since the previous frame: (110 - 100, 95 - 100) = (10, -5). A
    // frame without movement then reads as Stationary with a zero delta.
    in.MoveTouch(0, {110, 95});
    Frame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2(10, -5));
    Frame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2(0, 0));
    in.BeginTouch(1, {300, 300});
    // An ended touch is still reported for one frame, so both fingers are counted here. After that
    // it is dropped and finger 1 moves to index 0: GetTouch goes by position in the list,
    // FindTouch by finger id.
    in.EndTouch(0);
    Frame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(1).fingerId, 1);
    Frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).fingerId, 1);
    in.CancelTouch(1);
    Frame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);

    // Down and up within one frame: Began, then Ended on the next frame. A quick second tap nearby
    // counts as a double tap.
    in.BeginTouch(2, {50, 50});
    in.EndTouch(2);
    Frame();
    EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Began);
    Frame();
    EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Ended);
    // This begins two frames after the first tap appeared and (5, 2) away from it, close enough in
    // time and place to raise the tap count.
    in.BeginTouch(2, {55, 52});
    Frame();
    EXPECT_EQ(in.FindTouch(2)->tapCount, 2);
    EXPECT_EQ(in.GetTouch(5).fingerId, -1);  // out of range reads as nothing
}

TEST_F(InputFrames, KeyAxesSmoothSnapAndReturn) {
    in.PressKey(KeyCode::D);
    // The smoothed axis climbs by 3 per second, so 0.1 s gives 0.3, while the raw axis jumps
    // straight to 1. The next 0.5 s would reach 1.8 and is clamped to 1.
    Frame(0.1f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), 0.3f, 1e-5);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), 1);
    Frame(0.5f);
    EXPECT_EQ(in.GetAxis("Horizontal"), 1);
    // Opposite input snaps through zero.
    in.ReleaseKey(KeyCode::D);
    in.PressKey(KeyCode::LeftArrow);
    // Without the snap the axis would only have come down from 1 to 0.7; starting again from zero
    // gives -0.3.
    Frame(0.1f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -0.3f, 1e-5);
    in.ReleaseKey(KeyCode::LeftArrow);
    // On release the axis returns at the same 3 per second: -0.3 + 0.15 = -0.15. The longer frame
    // after it stops at 0 and does not overshoot.
    Frame(0.05f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -0.15f, 1e-5);
    Frame(1);
    EXPECT_EQ(in.GetAxis("Horizontal"), 0);
    // Both directions held cancel out.
    in.PressKey(KeyCode::W);
    in.PressKey(KeyCode::S);
    Frame();
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 0);
}

TEST_F(InputFrames, PointerAxesOverridesAndUnknownAxes) {
    // The first move and its frame set a starting position, so the next one measures a known
    // motion of (30, -10). The mouse axes report a tenth of it: 3 and -1.
    in.MovePointer({100, 100});
    Frame();
    in.MovePointer({130, 90});
    in.Scroll({0, 2});
    Frame();
    EXPECT_NEAR(in.GetAxis("Mouse X"), 3, 1e-5);
    EXPECT_NEAR(in.GetAxis("Mouse Y"), -1, 1e-5);
    EXPECT_NEAR(in.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5);
    // Pointer motion belongs to one frame only, so the axis drops to 0 at once, without the
    // gradual return of the key axes.
    Frame();
    EXPECT_EQ(in.GetAxis("Mouse X"), 0);
    // A locked cursor still reports relative motion.
    in.setCursorLockState(CursorLockMode::Locked);
    // The motion still reaches the axis, -20 giving -2, but the reported position stays where it
    // was.
    in.MovePointerBy({-20, 0});
    Frame();
    EXPECT_NEAR(in.GetAxis("Mouse X"), -2, 1e-5);
    EXPECT_EQ(in.mousePosition(), Vector2(130, 90));

    // An override is visible at once, with no frame in between; clearing it hands the axis back to
    // its keys, none of which are held.
    in.SetAxisOverride("Vertical", 0.5f);
    EXPECT_EQ(in.GetAxis("Vertical"), 0.5f);
    in.ClearAxisOverride("Vertical");
    EXPECT_EQ(in.GetAxis("Vertical"), 0);
    EXPECT_EQ(in.GetAxis("Jump"), 0);  // not set up: logged, reads 0

    AxisBinding fire{"Fire1", AxisBinding::Source::Keys, {}, {KeyCode::LeftControl}, 1000, 1000};
    // Axes can be bound at run time. This one reaches 1 within a single 0.1 s frame, where
    // Horizontal gets only to 0.3.
    in.SetAxisBinding(fire);
    in.PressKey(KeyCode::LeftControl);
    Frame();
    EXPECT_EQ(in.GetAxis("Fire1"), 1);
}

TEST(DisplaySettings, ClampsLevelsAndRefusesBadSizes) {
    World world{WorldOptions{"display", 1, 0.02f, false}};
    // No frame runs in this test, so the scope is what makes the world current for the calls
    // below.
    World::Scope scope(world);
    Display& d = Display::Of(world);
    // Levels outside the range are clamped to the nearest valid index: 99 to the last one, -3 to
    // 0.
    d.SetQualityLevel(99);
    EXPECT_EQ(d.qualityLevel(), static_cast<int>(d.qualityNames().size()) - 1);
    d.SetQualityLevel(-3, false);
    EXPECT_EQ(d.qualityLevel(), 0);
    EXPECT_FALSE(d.lastQualityChangeExpensive());
    int v = d.resolutionVersion();
    d.SetResolution(0, 600);
    EXPECT_EQ(d.screenWidth(), 1280);
    d.SetResolution(1920, 1080);
    // The version was read before both calls and has gone up by one, so the refused size did not
    // count as a change.
    EXPECT_EQ(d.resolutionVersion(), v + 1);
    EXPECT_EQ(KeyCodeFromName("Escape"), KeyCode::Escape);
    EXPECT_FALSE(KeyCodeFromName("Esc"));
}

}  // namespace
}  // namespace orva::engine
