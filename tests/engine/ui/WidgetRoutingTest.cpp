// Pointer and touch routing through the widgets of a small menu, driven only by injected input.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/engine/ui/MenuFixture.h"

namespace orva::engine::ui::testing {
namespace {

using Calls = std::vector<std::string>;

// Builds small menus from code and drives them with injected touches, mouse moves and keys, to
// check which widget receives the input and what it calls. The usual way is to make widgets,
// attach calls to events, run a frame, inject input through the driver or Input, then read the
// list kept by MenuProbe. What is sent directly to Input is followed by a frame, in which the UI
// acts on it. Expected lists hold the whole history of a test, which also shows that nothing extra
// fired.
class WidgetRouting : public MenuFixture {};

TEST_F(WidgetRouting, ClickCallsPersistentListenerWithItsArgument) {
    Button* play = MakeButton("Play", 400, 300);
    play->onClick.AddPersistentCall(Call(probeGo, "OnPlay", 7));
    int runtime = 0;
    play->onClick.AddListener([&] { ++runtime; });
    driver.Frame();
    EXPECT_TRUE(driver.Click("Play"));
    EXPECT_EQ(probe->calls, Calls{"OnPlay 7"});
    EXPECT_EQ(runtime, 1);

    // Released off the button: no click.
    driver.Drag({400, 300}, {700, 50});
    EXPECT_EQ(probe->calls.size(), 1u);
    // The mouse clicks the same way.
    driver.useMouse(true);
    driver.Click("Play");
    EXPECT_EQ(probe->calls, (Calls{"OnPlay 7", "OnPlay 7"}));
}

TEST_F(WidgetRouting, CanvasGroupsBlockOrPassClicks) {
    GameObject* panel = Widget("Panel", 400, 300, 400, 300);
    auto* group = panel->AddComponent<CanvasGroup>();
    Button* b = MakeButton("Inner", 200, 150, panel->transform());
    b->onClick.AddPersistentCall(Call(probeGo, "OnQuit"));
    driver.Frame();

    // The button's own flag is still on here: IsInteractable also takes in the group above it.
    group->interactable = false;
    driver.Click("Inner");
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_FALSE(b->IsInteractable());

    group->interactable = true;
    // Now the group allows clicks and the button itself refuses; both must agree before a click
    // counts.
    b->interactable = false;
    driver.Click("Inner");
    EXPECT_TRUE(probe->calls.empty());

    b->interactable = true;
    driver.Click("Inner");
    EXPECT_EQ(probe->calls, Calls{"OnQuit"});
}

TEST_F(WidgetRouting, TopWidgetWinsUnlessItLetsPointersThrough) {
    Button* below = MakeButton("Below", 400, 300);
    below->onClick.AddPersistentCall(Call(probeGo, "OnPlay", 1));
    Button* above = MakeButton("Above", 420, 300);
    above->onClick.AddPersistentCall(Call(probeGo, "OnPlay", 2));
    driver.Frame();

    // x 410 lies on both buttons, centred at 400 and 420; the one made later is on top and takes
    // the tap alone.
    driver.Tap({410, 300});
    EXPECT_EQ(probe->calls, Calls{"OnPlay 2"});
    EXPECT_FALSE(driver.IsTopAt("Below"));

    // A higher canvas covers both.
    GameObject* overlayGo = CreateUiObject(world, "Overlay");
    auto* overlay = overlayGo->AddComponent<Canvas>();
    overlay->sortingOrder = 5;
    GameObject* cover = CreateUiObject(world, "Cover", overlayGo->transform());
    // Without margins the cover fills the overlay, whose higher sorting order puts it above both
    // buttons, so the tap adds no call.
    Rt(cover)->StretchToParent();
    cover->AddComponent<Image>();
    driver.Frame();
    driver.Tap({410, 300});
    EXPECT_EQ(probe->calls.size(), 1u);

    // A switched-off nested canvas takes its widgets out of hit testing.
    auto* nested = cover->AddComponent<Canvas>();
    // The tap now passes the cover and reaches Above, which gives the second OnPlay 2.
    nested->setEnabled(false);
    driver.Tap({410, 300});
    EXPECT_EQ(probe->calls, (Calls{"OnPlay 2", "OnPlay 2"}));
    nested->setEnabled(true);

    auto* pass = cover->AddComponent<CanvasGroup>();
    // The nested canvas is on again, so it is this flag that lets the tap through; with Above
    // inactive it lands on Below.
    pass->blocksRaycasts = false;
    above->gameObject()->SetActive(false);
    driver.Tap({410, 300});
    EXPECT_EQ(probe->calls, (Calls{"OnPlay 2", "OnPlay 2", "OnPlay 1"}));
}

TEST_F(WidgetRouting, PersistentCallFailuresAreLoggedNotFatal) {
    auto sink = std::make_shared<CaptureSink>();
    world.log().AddSink(sink);
    Button* b = MakeButton("B", 400, 300);
    GameObject* doomed = world.CreateGameObject("Doomed");
    // Three calls that fail in different ways: an unknown method, text that cannot become an int,
    // and a target destroyed before the click. They log one error each, and the valid fourth call
    // still runs.
    b->onClick.AddPersistentCall(Call(probeGo, "NoSuchMethod"));
    b->onClick.AddPersistentCall(Call(probeGo, "OnPlay", "not a number"));
    b->onClick.AddPersistentCall(Call(doomed, "OnQuit"));
    b->onClick.AddPersistentCall(Call(probeGo, "OnQuit"));
    world.DestroyImmediate(doomed);
    driver.Frame();
    driver.Click("B");
    EXPECT_EQ(probe->calls, Calls{"OnQuit"});
    EXPECT_EQ(sink->Count(LogLevel::Error), 3u);
    EXPECT_TRUE(sink->Contains("NoSuchMethod"));
}

TEST_F(WidgetRouting, SetActiveIsAPersistentTarget) {
    GameObject* panel = Widget("Settings", 100, 100, 50, 50);
    Button* b = MakeButton("Close", 400, 300);
    b->onClick.AddPersistentCall(Call(panel, "SetActive", false));
    driver.Frame();
    driver.Click("Close");
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(WidgetRouting, TypingAndEndingAnEditFiresWithTheText) {
    InputField* name = MakeInputField("Name", 400, 300);
    // The last argument makes the call pass on the event's own value, here the final text, in
    // place of a stored one.
    name->onEndEdit.AddPersistentCall(Call(probeGo, "OnName", {}, true));
    std::vector<std::string> changes;
    name->onValueChanged.AddListener([&](std::string t) { changes.push_back(t); });
    driver.Frame();

    ASSERT_TRUE(driver.Type("Name", "Ana"));
    EXPECT_EQ(probe->calls, Calls{"OnName Ana"});
    EXPECT_EQ(changes, (std::vector<std::string>{"A", "An", "Ana"}));
    EXPECT_FALSE(name->isFocused());
    EXPECT_EQ(name->textComponent->text(), "Ana");

    // Backspace edits; tapping elsewhere ends the edit too.
    driver.Click("Name");
    // Applied to Ana in order: backspace leaves An, n makes Ann, and the last character makes Ann!
    Input::Of(world).TypeText("\bn!");
    driver.Frame();
    driver.Tap({20, 20});
    EXPECT_EQ(probe->calls, (Calls{"OnName Ana", "OnName Ann!"}));

    // Editing keys sent as key presses alone work the same; with the character too, only once.
    driver.Click("Name");
    // Ann! loses one character to the key press alone.
    Input::Of(world).PressKey(KeyCode::Backspace);
    driver.Frame();
    Input::Of(world).ReleaseKey(KeyCode::Backspace);
    Input::Of(world).PressKey(KeyCode::Backspace);
    // Key and character arrive in the same frame and mean one backspace: Ann becomes An, not A.
    Input::Of(world).TypeText("\b");
    driver.Frame();
    Input::Of(world).PressKey(KeyCode::Return);
    driver.Frame();
    EXPECT_EQ(probe->calls.back(), "OnName An");
}

TEST_F(WidgetRouting, InputFieldLimitsContentTypesAndMasking) {
    struct Case {
        ContentType type;
        int limit;
        const char* typed;
        const char* text;
        const char* shown;
    };
    // A limit of 0 means no limit. The number types drop letters, a minus that is not in front and
    // a second decimal point; Pin turns 12x345 into 12345 and stops at four digits; Alphanumeric
    // drops the blank and the underscore.
    const Case cases[] = {
        {ContentType::Standard, 3, "abcdef", "abc", "abc"},
        {ContentType::Password, 0, "s3cret", "s3cret", "******"},
        {ContentType::IntegerNumber, 0, "-1a2-3", "-123", "-123"},
        {ContentType::DecimalNumber, 0, "1.2.5", "1.25", "1.25"},
        {ContentType::Pin, 4, "12x345", "1234", "****"},
        {ContentType::Alphanumeric, 0, "a b_1", "ab1", "ab1"},
    };
    InputField* f = MakeInputField("Field", 400, 300);
    driver.Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared without an event so that the next case does not type onto the text of the last
        // one.
        f->SetTextWithoutNotify("");
        f->contentType = c.type;
        f->characterLimit = c.limit;
        ASSERT_TRUE(driver.Type("Field", c.typed));
        EXPECT_EQ(f->text(), c.text);
        // text() keeps what was typed while the shown text is masked, so s3cret reads back as
        // itself behind six asterisks.
        EXPECT_EQ(f->displayText(), c.shown);
        EXPECT_EQ(f->textComponent->text(), c.shown);
    }
}

TEST_F(WidgetRouting, SliderDragHonoursWholeNumbersAndKeepsThePointer) {
    Slider* s = MakeSlider("Volume", 400, 300, 200);  // spans x 300..500
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    s->onValueChanged.AddPersistentCall(Call(probeGo, "OnVolume", {}, true));
    driver.Frame();

    // Pressing at the left end, then dragging to 3/4 of the way, far off the slider vertically:
    // the slider keeps the touch.
    driver.Drag({300, 300}, {451, 500}, 4);
    // (451 - 300) / 200 * 10 = 7.55; x 450 would give 7.5, exactly between two whole numbers.
    EXPECT_EQ(s->value(), 8);  // 7.55 rounds to 8
    ASSERT_FALSE(probe->calls.empty());
    EXPECT_EQ(probe->calls.back(), "OnVolume 8");
    // The probe cuts off fractions, so an unrounded 7.55 would show up here as 7.
    for (auto& c : probe->calls) EXPECT_NE(c, "OnVolume 7") << "whole numbers only";

    // Past the end clamps to the maximum; an equal value fires nothing.
    driver.Drag({400, 300}, {900, 300});
    EXPECT_EQ(s->value(), 10);
    size_t n = probe->calls.size();
    // 10.2 is limited to 10, the value already held, so no change is reported.
    s->setValue(10.2f);
    EXPECT_EQ(probe->calls.size(), n);
}

TEST_F(WidgetRouting, DropdownSelectionFiresWithTheIndex) {
    GameObject* go = Widget("Region", 400, 300, 160, 30);
    go->AddComponent<Image>();
    auto* dd = go->AddComponent<Dropdown>();
    dd->AddOptions({"eu", "us", "asia", "jp"});
    GameObject* caption = CreateUiObject(world, "Label", go->transform());
    dd->captionText = caption->AddComponent<Text>();
    dd->onValueChanged.AddPersistentCall(Call(probeGo, "OnRegion", {}, true));
    driver.Frame();
    EXPECT_EQ(driver.TextOf("Region/Label"), "eu");

    driver.Click("Region");
    ASSERT_TRUE(dd->isExpanded());
    ASSERT_EQ(dd->items().size(), 4u);
    EXPECT_TRUE(driver.Click("Item 2: asia"));
    EXPECT_FALSE(dd->isExpanded());
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(probe->calls, Calls{"OnRegion 2"});
    EXPECT_EQ(driver.TextOf("Region/Label"), "asia");

    // The same item again changes nothing; a tap outside the list closes it.
    driver.Click("Region");
    // Picking option 2 again closes the list, yet the count below stays at one since the value did
    // not change.
    driver.Click("Item 2: asia");
    driver.Click("Region");
    driver.Tap({10, 590});
    EXPECT_FALSE(dd->isExpanded());
    EXPECT_EQ(probe->calls.size(), 1u);
}

TEST_F(WidgetRouting, TogglesInAGroupKeepOneOn) {
    GameObject* groupGo = Widget("Classes", 400, 300, 400, 100);
    auto* group = groupGo->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        GameObject* t = Widget("Class" + std::to_string(i), 80 + i * 120, 50, 100, 40, groupGo->transform());
        t->AddComponent<Image>();
        auto* toggle = t->AddComponent<Toggle>();
        // Set before joining, so the group starts with Class0 on and the others off.
        toggle->SetIsOnWithoutNotify(i == 0);
        toggle->setGroup(group);
        toggles.push_back(toggle);
    }
    // Listens to Class1 alone: it reports true when clicked, nothing when clicked again, and false
    // when Class2 takes over, though Class1 itself is not touched then.
    toggles[1]->onValueChanged.AddPersistentCall(Call(probeGo, "OnToggle", {}, true));
    driver.Frame();

    driver.Click("Class1");
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_EQ(probe->calls, Calls{"OnToggle true"});
    // Clicking the one that is on keeps it on (the group may not be empty).
    driver.Click("Class1");
    EXPECT_TRUE(toggles[1]->isOn());
    driver.Click("Class2");
    EXPECT_EQ(probe->calls, (Calls{"OnToggle true", "OnToggle false"}));
    EXPECT_EQ(group->ActiveToggles(), std::vector<Toggle*>{toggles[2]});
}

TEST_F(WidgetRouting, ListGrowsAndShrinksWithItsLayout) {
    GameObject* view = Widget("RoomList", 400, 300, 300, 100);
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = CreateUiObject(world, "Content", view->transform());
    RectTransform* crt = Rt(content);
    // Anchored to the view's top edge with the pivot on top, the content is as wide as the view
    // and grows downward as rows are added.
    crt->setAnchors({0, 1}, {1, 1});
    crt->setPivot({0.5f, 1});
    crt->setSizeDelta({0, 0});
    auto* layout = content->AddComponent<VerticalLayoutGroup>();
    layout->spacing = 5;
    layout->padding.top = 10;
    layout->childControlWidth = true;
    content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    scroll->content = crt;

    std::vector<Button*> rows;
    for (int i = 0; i < 4; ++i) {
        Button* row = MakeButton("Row" + std::to_string(i), 0, 0, content->transform());
        // The width of 50 is overridden to 300 by childControlWidth, while the height of 30 stays.
        Rt(row->gameObject())->setSizeDelta({50, 30});
        row->onClick.AddPersistentCall(Call(probeGo, "OnPlay", i));
        rows.push_back(row);
    }
    driver.Frame();
    EXPECT_FLOAT_EQ(crt->size().y, 10 + 4 * 30 + 3 * 5);
    // Rows stack from the top of the view (y 350) down, as wide as the list.
    auto c0 = driver.CenterOf("Row0"), c1 = driver.CenterOf("Row1");
    ASSERT_TRUE(c0 && c1);
    // From the top: 10 of padding and half a row, so 325; the next row's centre is one row and one
    // gap lower, 290.
    EXPECT_FLOAT_EQ(c0->y, 350 - 10 - 15);
    EXPECT_FLOAT_EQ(c1->y, 350 - 10 - 30 - 5 - 15);
    EXPECT_FLOAT_EQ(Rt(rows[0]->gameObject())->size().x, 300);

    // Row3 lies below the viewport: masked out, so a tap there reaches nothing.
    EXPECT_FALSE(driver.IsTopAt("Row3"));
    driver.Click("Row1");
    EXPECT_EQ(probe->calls, Calls{"OnPlay 1"});

    // Dragging the list up brings Row3 into view; the drag does not click the row it began on.
    driver.Drag({400, 260}, {400, 320});
    EXPECT_EQ(probe->calls.size(), 1u);
    // The content is 145 high in a view of 100, so 45 can scroll; dragging by 60 goes past that
    // and ends at the bottom, where the normalized position is 0.
    EXPECT_LT(scroll->verticalNormalizedPosition(), 0.01f);
    // Row3's centre rose by 45 from 220 to 265, which brings it above the view's lower edge at
    // 250.
    EXPECT_TRUE(driver.IsTopAt("Row3"));
    driver.Click("Row3");
    EXPECT_EQ(probe->calls.back(), "OnPlay 3");

    // Shrinking: the content fits three rows and scrolls back within bounds.
    world.Destroy(rows[3]->gameObject());
    driver.Frame(2);
    EXPECT_FLOAT_EQ(crt->size().y, 10 + 3 * 30 + 2 * 5);
    EXPECT_FALSE(driver.Find("Row3"));
    EXPECT_TRUE(driver.IsTopAt("Row2"));
    world.Destroy(rows[2]->gameObject());
    world.Destroy(rows[1]->gameObject());
    driver.Frame(2);
    // One row needs 10 + 30 = 40, less than the view, so no scroll offset may remain and Row0 is
    // back at 325.
    EXPECT_FLOAT_EQ(crt->size().y, 40);
    EXPECT_FLOAT_EQ(driver.CenterOf("Row0")->y, 350 - 10 - 15);
}

TEST_F(WidgetRouting, TouchThatBeganOnTheUiIsNotAFreeFinger) {
    MakeButton("Fire", 700, 100);
    driver.Frame();
    EventSystem& es = EventSystem::Of(world);
    Input& in = Input::Of(world);

    in.BeginTouch(3, {700, 100});  // on the button
    in.BeginTouch(4, {200, 400});  // on nothing
    driver.Frame();
    auto free = es.TouchesNotOverUi();
    ASSERT_EQ(free.size(), 1u);
    // Finger 3 went down on the button and belongs to the UI, which leaves finger 4.
    EXPECT_EQ(free[0].fingerId, 4);
    EXPECT_TRUE(es.IsPointerOverUi(3));

    // Sliding off the button does not free the finger, up to and including the frame it ends.
    in.MoveTouch(3, {300, 300});
    driver.Frame();
    // (300, 300) is empty screen, but what counts is where the touch began.
    EXPECT_EQ(es.TouchesNotOverUi().size(), 1u);
    in.EndTouch(3);
    driver.Frame();
    // An ended touch stays in the list for the frame in which it ends and is gone in the next.
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(es.TouchesNotOverUi().size(), 1u);
    driver.Frame();
    EXPECT_EQ(in.touchCount(), 1);

    // A new touch with the same finger id on empty screen is free.
    in.BeginTouch(3, {300, 300});
    driver.Frame();
    // Both fingers are free now: the claim on id 3 must end with the touch that made it.
    EXPECT_EQ(es.TouchesNotOverUi().size(), 2u);
}

// Records pointer ids as a touch-control component would.
class PointerLog : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IDragHandler {
  public:
    std::vector<std::string> events;
    void OnPointerDown(PointerEventData& e) override {
        events.push_back("down " + std::to_string(e.pointerId));
    }
    void OnPointerUp(PointerEventData& e) override { events.push_back("up " + std::to_string(e.pointerId)); }
    void OnDrag(PointerEventData& e) override { events.push_back("drag " + std::to_string(e.pointerId)); }
};

TEST_F(WidgetRouting, FingersAreRoutedIndependently) {
    GameObject* stickGo = Widget("Stick", 150, 150, 200, 200);
    stickGo->AddComponent<Image>();
    auto* stick = stickGo->AddComponent<PointerLog>();
    Button* jump = MakeButton("Jump", 650, 150);
    jump->onClick.AddPersistentCall(Call(probeGo, "OnQuit"));
    jump->gameObject()->AddComponent<PointerLog>();  // a button and a blocker on one object
    driver.Frame();
    Input& in = Input::Of(world);

    in.BeginTouch(5, {150, 150});
    driver.Frame();
    // One frame carries a move of finger 5 and a press of finger 6, so neither may take over the
    // other's target.
    in.MoveTouch(5, {200, 150});
    in.BeginTouch(6, {650, 150});
    driver.Frame();
    in.MoveTouch(5, {500, 400});  // far off the stick: it keeps the finger
    in.EndTouch(6);
    driver.Frame();
    in.EndTouch(5);
    driver.Frame(2);
    // Two frames with movement give two drags, the second at (500, 400), outside the stick's 50 to
    // 250.
    EXPECT_EQ(stick->events, (std::vector<std::string>{"down 5", "drag 5", "drag 5", "up 5"}));
    // Finger 6 did not move, so no drag; the log beside the button does not keep the click from
    // it.
    EXPECT_EQ(jump->GetComponent<PointerLog>()->events, (std::vector<std::string>{"down 6", "up 6"}));
    EXPECT_EQ(probe->calls, Calls{"OnQuit"});
}

TEST_F(WidgetRouting, ButtonsTintWhilePressedAndWhenDisabled) {
    Button* b = MakeButton("Tinted", 400, 300);
    auto* image = b->GetComponent<Image>();
    b->colors.fadeDuration = 0.05f;
    driver.Frame();
    EXPECT_EQ(image->rendererColor(), Color::white());
    Input& in = Input::Of(world);
    in.BeginTouch(1, {400, 300});
    // Five frames have to outlast the 0.05 second fade, as the colour is compared exactly.
    driver.Frame(5);
    EXPECT_EQ(b->currentState(), SelectionState::Pressed);
    EXPECT_EQ(image->rendererColor(), b->colors.pressedColor);
    in.EndTouch(1);
    driver.Frame(5);
    // After the release the button remains selected, so it takes that tint and not the normal one.
    EXPECT_EQ(image->rendererColor(), b->colors.selectedColor);
    b->interactable = false;
    driver.Frame(5);
    EXPECT_EQ(image->rendererColor(), b->colors.disabledColor);
    EXPECT_FLOAT_EQ(image->displayColor().a, 0.5f);
}

TEST_F(WidgetRouting, MouseCanStandInForAFinger) {
    Button* fire = MakeButton("Fire", 700, 100);
    fire->onClick.AddPersistentCall(Call(probeGo, "OnQuit"));
    driver.Frame();
    Input& in = Input::Of(world);
    // The mouse now also makes a touch, so one press has two ways into the UI and must be counted
    // once.
    in.setSimulateTouchWithMouse(true);
    driver.useMouse(true);
    driver.Click("Fire");
    EXPECT_EQ(probe->calls, Calls{"OnQuit"});  // once: the touch, not the mouse as well

    in.MovePointer({700, 100});
    in.PressMouseButton(0);
    driver.Frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_TRUE(EventSystem::Of(world).TouchesNotOverUi().empty());
    in.MovePointer({200, 200});
    driver.Frame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    in.ReleaseMouseButton(0);
    driver.Frame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(EventSystem::Of(world).IsScreenPointOverUi({700, 100}));
    EXPECT_FALSE(EventSystem::Of(world).IsScreenPointOverUi({10, 10}));
}

TEST_F(WidgetRouting, CanvasScalesReferenceResolutionToTheScreen) {
    Display::Of(world).SetResolution(1600, 1200);
    GameObject* corner = Widget("Corner", 0, 0, 100, 50);
    Rt(corner)->setAnchors({1, 1}, {1, 1});
    Rt(corner)->setPivot({1, 1});
    Rt(corner)->setAnchoredPosition({-10, -10});
    corner->AddComponent<Image>();
    driver.Frame();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2);
    Vector2 c[4];
    Rt(corner)->GetWorldCorners(c);
    // Units are doubled on the screen: the margin of 10 becomes 20 pixels and the width of 100
    // becomes 200, so the left edge is at 1380.
    EXPECT_FLOAT_EQ(c[2].x, 1600 - 20);
    EXPECT_FLOAT_EQ(c[2].y, 1200 - 20);
    EXPECT_FLOAT_EQ(c[0].x, 1600 - 20 - 200);

    // Matching height on a wide screen.
    canvas->matchWidthOrHeight = 1;
    Display::Of(world).SetResolution(2400, 600);
    driver.Frame();
    // With the match set to 1 the height alone decides: 1200 pixels gave scale 2, so 600 give 1,
    // and the canvas is the full 2400 units wide.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
    EXPECT_FLOAT_EQ(Rt(canvasGo)->size().x, 2400);
    EXPECT_TRUE(driver.IsTopAt("Corner"));
}

}  // namespace
}  // namespace orva::engine::ui::testing
