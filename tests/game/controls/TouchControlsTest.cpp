// On-screen stick, look pad, finger bookkeeping, button events and the desktop bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/controls/vg_TouchBloquer.h"
#include "game/core/vg_GameData.h"
#include "tests/game/controls/ControlsFixture.h"

namespace orva::game::testing {
namespace {

using engine::KeyCode;
using engine::Vector2;

class TouchControls : public ControlsFixture {};

TEST_F(TouchControls, ControlsCanvasIsHiddenUntilTheLocalPlayerSpawns) {
    EXPECT_FALSE(canvasGo->activeSelf());
    // This is the centre of the stick's plate, a spot the stick would take if it were shown.
    input().BeginTouch(0, {150, 150});
    Frame();
    // A lastId of -2 means the stick holds no finger.
    EXPECT_EQ(stick->lastId, -2);  // a hidden stick takes no finger
    input().EndTouch(0);
    Frame();
    ShowControls();
    EXPECT_TRUE(canvasGo->activeSelf());
}

// Moves one finger through a table of positions and checks input and knob together. The input is
// the finger's offset from the plate's centre divided by 100 px, cut to length 1, and the knob
// sits at that input times 100 px. For (200, 150) the offset is (50, 0), so the input is 0.5 and
// the knob moves 50 px. For (250, 250) the offset (100, 100) is 141.4 px long, so each axis drops
// to 0.7071.
TEST_F(TouchControls, StickDragGivesDirectionWithinTheRadiusAndReturnsOnRelease) {
    ShowControls();
    struct Case {
        Vector2 finger;
        float h, v;    // expected input
        Vector2 knob;  // expected knob offset
    };
    // The plate is 200 x 200 centred on (150, 150); EdgeWidth 0.5 gives a 100 px knob travel.
    const Case cases[] = {
        {{150, 150}, 0, 0, {0, 0}},
        {{200, 150}, 0.5f, 0, {50, 0}},
        {{150, 100}, 0, -0.5f, {0, -50}},
        {{250, 250}, 0.7071f, 0.7071f, {70.71f, 70.71f}},  // the corner is normalised
        {{600, 150}, 1, 0, {100, 0}},                      // far beyond the plate: knob stays at the edge
    };
    // The finger starts on the plate because a stick is taken by a press on it; later moves may
    // leave the plate and still count, as the last case does at 450 px from the centre.
    input().BeginTouch(3, {150, 150});
    Frame();
    ASSERT_EQ(stick->lastId, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.finger.x) + "," + std::to_string(c.finger.y));
        input().MoveTouch(3, c.finger);
        Frame();
        EXPECT_NEAR(stick->Horizontal(), c.h, 1e-3);
        EXPECT_NEAR(stick->Vertical(), c.v, 1e-3);
        // The extra 0.0001 absorbs float rounding when a long offset is normalised.
        EXPECT_LE(stick->InputVector().magnitude(), 1.0001f);
        EXPECT_NEAR(stick->StickRect->anchoredPosition().x, c.knob.x, 0.05f);
        EXPECT_NEAR(stick->StickRect->anchoredPosition().y, c.knob.y, 0.05f);
    }
    // GetTouchID gives the touch's place in the current touch list, not its finger ID: finger 3 is
    // the only touch, so it is 0. With no finger held it is -1.
    EXPECT_EQ(stick->GetTouchID(), 0);
    input().EndTouch(3);
    Frame();
    EXPECT_EQ(stick->lastId, -2);
    // Exact zeros, not near ones: release resets the stick instead of easing it back.
    EXPECT_EQ(stick->Horizontal(), 0);
    EXPECT_EQ(stick->Vertical(), 0);
    EXPECT_EQ(stick->StickRect->anchoredPosition().x, 0);
    EXPECT_EQ(stick->GetTouchID(), -1);
}

TEST_F(TouchControls, SecondFingerOnTheStickIsIgnoredUntilTheFirstLifts) {
    ShowControls();
    // 50 px right of the centre, so 0.5. The second finger lies 50 px to the left and would turn
    // the result to -0.5 if the stick followed it.
    input().BeginTouch(0, {200, 150});
    Frame();
    input().BeginTouch(1, {100, 150});
    Frame();
    EXPECT_EQ(stick->lastId, 0);
    EXPECT_NEAR(stick->Horizontal(), 0.5f, 1e-3);
}

TEST_F(TouchControls, FreeFingerTurnsTheViewWhileAnotherHoldsTheStick) {
    ShowControls();
    // 100 px above the centre is the full knob travel, so Vertical stays at 1 while the other
    // finger looks around.
    input().BeginTouch(0, {150, 250});  // stick, pushed forward
    Frame();
    input().BeginTouch(1, {500, 300});  // free screen
    Frame();
    EXPECT_EQ(pad->m_TouchID, 1);
    EXPECT_EQ(pad->Horizontal, 0);  // down but not moved yet
    input().MoveTouch(1, {510, 296});
    Frame();
    // The pad reports the finger's movement in this frame in pixels: 510 - 500 = 10 and 296 - 300
    // = -4.
    EXPECT_EQ(pad->Horizontal, 10);
    EXPECT_EQ(pad->Vertical, -4);
    EXPECT_NEAR(stick->Vertical(), 1, 1e-3);
    // GetInput scales the movement by its argument and by the frame time, so 10 px with a factor
    // of 2 gives 20 times kFrame.
    Vector2 look = pad->GetInput(2);
    EXPECT_NEAR(look.x, 10 * 2 * kFrame, 1e-4);
    // The movement must fall to zero although the finger is still down; otherwise a resting finger
    // would keep turning the view.
    Frame();  // stationary this frame
    EXPECT_EQ(pad->Horizontal, 0);
    EXPECT_EQ(pad->Vertical, 0);
}

TEST_F(TouchControls, FingerThatStartedOnAButtonNeverTurnsTheView) {
    ShowControls();
    input().BeginTouch(4, {700, 150});  // on the fire button
    Frame();
    // The press on the button puts the finger's ID on the ignore list, and it stays there until
    // the finger lifts, wherever it moves.
    EXPECT_EQ(helper->ActiveIgnoreTouches, std::vector<int>{4});
    // All three points are away from the button, so it is where the finger started that bars it,
    // not where it is now.
    for (Vector2 p : {Vector2{600, 300}, Vector2{400, 400}, Vector2{300, 500}}) {
        input().MoveTouch(4, p);
        Frame();
        EXPECT_EQ(vg_TouchHelper::GetUsableTouch(), -1);
        EXPECT_EQ(pad->Horizontal, 0);
        EXPECT_EQ(pad->Vertical, 0);
    }
    input().EndTouch(4);
    Frame(2);
    EXPECT_TRUE(helper->ActiveIgnoreTouches.empty());
    input().BeginTouch(5, {400, 400});  // a new finger on free screen looks again
    Frame();
    // The first frame only picks the finger up; the move in the next one gives 420 - 400 = 20.
    input().MoveTouch(5, {420, 400});
    Frame();
    EXPECT_EQ(pad->Horizontal, 20);
}

TEST_F(TouchControls, LookFingerStaysUntilLiftedThenTheNextFreeFingerTakesOver) {
    ShowControls();
    // Both fingers land in the same frame on free screen, and the one that began first becomes the
    // look finger.
    input().BeginTouch(7, {400, 300});
    input().BeginTouch(8, {600, 300});
    Frame();
    EXPECT_EQ(vg_TouchHelper::GetUsableTouch(), 7);
    input().EndTouch(7);
    // Finger 8 moves in the same frame that finger 7 lifts, yet it takes over only because 7 is
    // gone.
    input().MoveTouch(8, {605, 300});
    Frame(2);
    EXPECT_EQ(pad->m_TouchID, 8);
    input().EndTouch(8);
    Frame(2);
    EXPECT_EQ(vg_TouchHelper::GetUsableTouch(), -1);
}

TEST_F(TouchControls, EachButtonHandlerRaisesItsEventOnlyForSubscribers) {
    // Pairs a handler's registered name with the event it must raise. The event is held by
    // reference, so Add and Remove act on the one the helper raises.
    struct Row {
        const char* method;
        vg_TouchHelper::ButtonEvent& event;
    };
    const Row rows[] = {
        {"OnFireClicked", vg_TouchHelper::OnFireClick()}, {"OnReloadClicked", vg_TouchHelper::OnReload()},
        {"OnCrouchClicked", vg_TouchHelper::OnCrouch()},  {"OnJumpClicked", vg_TouchHelper::OnJump()},
        {"OnKitClicked", vg_TouchHelper::OnKit()},        {"OnPauseClick", vg_TouchHelper::OnPause()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method);
        // Bound by name, as the scene's buttons are; nothing subscribed is not an error.
        EXPECT_TRUE(helper->CallMethod(r.method, {}));
        // The counter lives for one pass of the loop and the handler captures it by reference, so
        // the token is removed before the pass ends. The count is 1, not 2, because the call above
        // came before the subscription.
        int calls = 0;
        EventToken t = r.event.Add([&] { ++calls; });
        EXPECT_TRUE(helper->CallMethod(r.method, {}));
        r.event.Remove(t);
        EXPECT_EQ(calls, 1);
    }
    std::vector<bool> transmits;
    EventToken t = vg_TouchHelper::OnTransmit().Add([&](bool on) { transmits.push_back(on); });
    helper->EnableMicro(true);
    helper->EnableMicro(false);
    EXPECT_EQ(transmits, (std::vector<bool>{true, false}));
    // The handler refers to a local vector, while the event belongs to the fixture's world, which
    // outlives this test body.
    vg_TouchHelper::OnTransmit().Remove(t);
    helper->SetAim();
    EXPECT_TRUE(helper->isAim);
    helper->SetAim();
    EXPECT_FALSE(helper->isAim);
}

TEST_F(TouchControls, InconsistentFingerBookkeepingOnlyWarns) {
    // The events are handed straight to the component, without any touch in the input, to reach
    // orders that normal presses do not give: an up with no down, then two downs in a row. The
    // second down warns and adds no duplicate, so the list holds 9 once.
    vg_TouchBloquer* bloquer = fire->GetComponent<vg_TouchBloquer>();
    engine::ui::PointerEventData e;
    e.pointerId = 9;
    bloquer->OnPointerUp(e);
    EXPECT_TRUE(
        log->Contains("Touch 9 is not in the list of active touches to ignore!", engine::LogLevel::Warning));
    bloquer->OnPointerDown(e);
    bloquer->OnPointerDown(e);
    EXPECT_TRUE(log->Contains("Touch 9 is already in the list of active touches to ignore!"));
    EXPECT_EQ(helper->ActiveIgnoreTouches, std::vector<int>{9});
}

TEST_F(TouchControls, StickWithoutAKnobDisablesItselfWithAnError) {
    ShowControls();
    engine::GameObject* go = Widget("BrokenStick", 300, 300, 100, 100);
    auto* broken = go->AddComponent<vg_Joystick>();
    // No frame runs in between: the missing knob is noticed while the component is being added.
    EXPECT_FALSE(broken->enabled());
    EXPECT_TRUE(log->Contains("Please add the stick for joystick work!.", engine::LogLevel::Error));
}

// Adds vg_DesktopInput to the same setup, so keys and mouse are checked against the very stick,
// pad and helper that touches drive.
class DesktopControls : public ControlsFixture {
  protected:
    DesktopControls() { world.CreateGameObject("Desktop")->AddComponent<vg_DesktopInput>(); }
    // Press and release fall in separate frames, so the key is seen down for one frame and then
    // up. One tap must raise its event once.
    void Tap(KeyCode k) {
        input().PressKey(k);
        Frame();
        input().ReleaseKey(k);
        Frame();
    }
};

TEST_F(DesktopControls, KeysAndMouseFeedTheSameStickPadAndEvents) {
    ShowControls();
    // W alone pushes the stick to 0.75. W and A together make (-0.75, 0.75), which is 1.06 long,
    // so it is cut to length 1 and each axis reads 0.7071.
    input().PressKey(KeyCode::W);
    input().PressKey(KeyCode::A);
    Frame();
    // Diagonal keys give a stick of length 1 at most.
    EXPECT_NEAR(stick->Vertical(), 0.7071f, 1e-3);
    EXPECT_NEAR(stick->Horizontal(), -0.7071f, 1e-3);
    input().ReleaseKey(KeyCode::A);
    input().PressKey(KeyCode::LeftControl);
    Frame();
    // LeftControl raises the push of the held W from 0.75 to the full 1.
    EXPECT_NEAR(stick->Vertical(), 1, 1e-4);
    input().ReleaseKey(KeyCode::W);
    input().ReleaseKey(KeyCode::LeftControl);
    Frame();
    EXPECT_EQ(stick->Vertical(), 0);

    // This first move only sets the starting point. The next one is measured from it: 412 - 400 =
    // 12 and 295 - 300 = -5.
    input().MovePointer({400, 300});
    Frame();
    input().MovePointer({412, 295});
    Frame();
    EXPECT_EQ(pad->Horizontal, 12);
    EXPECT_EQ(pad->Vertical, -5);

    int jumps = 0, crouches = 0, fires = 0, reloads = 0, pauses = 0, boards = 0;
    std::vector<EventToken> tokens{vg_TouchHelper::OnJump().Add([&] { ++jumps; }),
                                   vg_TouchHelper::OnCrouch().Add([&] { ++crouches; }),
                                   vg_TouchHelper::OnFireClick().Add([&] { ++fires; }),
                                   vg_TouchHelper::OnReload().Add([&] { ++reloads; }),
                                   vg_TouchHelper::OnPause().Add([&] { ++pauses; }),
                                   vg_TouchHelper::OnScoreboard().Add([&] { ++boards; })};
    Tap(KeyCode::Space);
    Tap(KeyCode::C);
    Tap(KeyCode::LeftShift);
    Tap(KeyCode::R);
    Tap(KeyCode::Escape);
    Tap(KeyCode::N);
    input().PressMouseButton(0);
    Frame();
    // FireDown follows the held button, while the click event counts once for the whole press and
    // release.
    EXPECT_TRUE(helper->FireDown);
    input().ReleaseMouseButton(0);
    Frame();
    EXPECT_FALSE(helper->FireDown);
    input().PressMouseButton(1);
    Frame();
    EXPECT_TRUE(helper->isAim);
    EXPECT_EQ(jumps, 1);
    // Two, because both C and LeftShift crouch.
    EXPECT_EQ(crouches, 2);
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(boards, 1);
}

TEST_F(DesktopControls, WhileChattingGameplayKeysAreIgnoredAndReturnClosesTheChat) {
    ShowControls();
    vg_GameData* data = vg_GameData::Instance();
    ASSERT_NE(data, nullptr);
    int jumps = 0;
    EventToken t = vg_TouchHelper::OnJump().Add([&] { ++jumps; });
    Tap(KeyCode::T);
    EXPECT_TRUE(data->isChating);
    // W stays down from here to the end of the test. It has no effect while the chat is open, and
    // takes hold once the chat closes without a new press, because movement follows the key's held
    // state.
    input().PressKey(KeyCode::W);
    Tap(KeyCode::Space);
    EXPECT_EQ(jumps, 0);
    EXPECT_EQ(stick->Vertical(), 0);
    Tap(KeyCode::Return);
    EXPECT_FALSE(data->isChating);
    // 0.75 is the push of W without LeftControl.
    EXPECT_NEAR(stick->Vertical(), 0.75f, 1e-4);  // W is still held
    vg_TouchHelper::OnJump().Remove(t);
}

}  // namespace
}  // namespace orva::game::testing
