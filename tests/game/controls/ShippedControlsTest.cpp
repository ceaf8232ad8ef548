// The shipped controls canvas and layout editor, driven through their templates as a player would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/assets/PreferenceStore.h"
#include "engine/ui/UiDriver.h"
#include "game/controls/ControlsTypes.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/CoreTypes.h"
#include "game/core/Prefs.h"
#include "game/core/vg_EventHandler.h"
#include "tests/game/controls/ControlsFixture.h"
#include "tests/support/TempDir.h"

namespace orva::game::testing {
namespace {

// One play session: a world with its log, its screen and a driver that steps it 0.02 s a frame.
// The scope is declared right after the world because static calls such as Prefs and
// vg_EventHandler act on the world in scope, and reverse destruction ends the driver and the scope
// before the world.
struct Device {
    engine::World world{ControlsWorldOptions()};
    engine::World::Scope scope{world};
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    engine::ui::UiDriver driver{world, 0.02f};

    explicit Device(const std::filesystem::path& prefs) {
        world.log().AddSink(log);
        engine::Assets::Of(world).SetContentRoot(std::filesystem::path(ORVA_SOURCE_DIR) / "content");
        // The folder comes from the test, so two Devices given the same path share their saved
        // settings and nothing else.
        engine::PreferenceStore::Of(world).Open(prefs, "device");
        engine::Display::Of(world).SetResolution(1280, 720);
        engine::ui::EventSystem::Of(world);
    }
    engine::GameObject* Spawn(const char* templateName) {
        return engine::Resources::Instantiate(templateName, {}, engine::Quaternion::identity());
    }
};

class ShippedControls : public ::testing::Test {
  protected:
    orva::test::TempDir root{"orva-shipped-controls"};
    std::filesystem::path dir = root / "prefs";
};

TEST_F(ShippedControls, EveryButtonOfTheCanvasRaisesItsEvent) {
    Device d(dir);
    ASSERT_NE(d.Spawn("TouchControls"), nullptr);
    EXPECT_EQ(d.log->Count(engine::LogLevel::Error), 0u);
    // The canvas stays hidden until this event, so it has to be raised before the clicks below can
    // land.
    vg_EventHandler::PlayerLocalSpawnEvent();
    d.driver.Frame();
    int reload = 0, jump = 0, crouch = 0, kit = 0, pause = 0, fire = 0;
    std::vector<bool> talk;
    vg_TouchHelper::OnReload().Add([&] { ++reload; });
    vg_TouchHelper::OnJump().Add([&] { ++jump; });
    vg_TouchHelper::OnCrouch().Add([&] { ++crouch; });
    vg_TouchHelper::OnKit().Add([&] { ++kit; });
    vg_TouchHelper::OnPause().Add([&] { ++pause; });
    vg_TouchHelper::OnFireClick().Add([&] { ++fire; });
    vg_TouchHelper::OnTransmit().Add([&](bool on) { talk.push_back(on); });
    for (const char* b : {"Reload", "Jump", "Crouch", "Kit", "Pause", "Fire", "Voice", "Aim"})
        EXPECT_TRUE(d.driver.Click(b)) << b;
    // One click on each of the six plain buttons. Voice and Aim are not in this sum; they are
    // checked through talk and isAim.
    EXPECT_EQ(reload + jump + crouch + kit + pause + fire, 6);
    // A single click on Voice gives both values: true on the press, false on the release.
    EXPECT_EQ(talk, (std::vector<bool>{true, false}));
    vg_TouchHelper* helper = vg_TouchHelper::Instance();
    // Aim is a toggle, so one click leaves it on, while FireDown and the ignore list are back to
    // rest because each click ends with a release.
    EXPECT_TRUE(helper->isAim);
    EXPECT_FALSE(helper->FireDown);
    EXPECT_TRUE(helper->ActiveIgnoreTouches.empty());
    // Holding the stick pushes it towards the finger.
    auto centre = d.driver.CenterOf("Joystick");
    ASSERT_TRUE(centre.has_value());
    d.world.Static<engine::Input>();
    engine::Input::Of(d.world).BeginTouch(3, *centre + engine::Vector2{0, 100});
    d.driver.Frame();
    EXPECT_GT(d.world.FindObjectOfType<vg_Joystick>()->Vertical(), 0.5f);
}

TEST_F(ShippedControls, LayoutSavedInTheEditorMovesTheGameControlsNextSession) {
    {
        // The block ends the first session before the second opens the same folder, so a moved
        // button can only come from the saved layout.
        Device d(dir);
        engine::GameObject* editor = d.Spawn("ControlLayoutEditor");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(d.log->Count(engine::LogLevel::Error), 0u);
        editor->SendMessage("Open");
        d.driver.Frame();
        EXPECT_EQ(Prefs::GetInt("forFirstTime"), 1);
        ASSERT_TRUE(d.driver.DragBy("EditorCanvas/MobileControl/Jump", {-200, 100}));
        ASSERT_TRUE(d.driver.Click("SaveLayout"));
        // The horizontal offset is stored under the control's name followed by x. The tolerance of
        // 2 leaves room for the drag's pixel steps.
        EXPECT_NEAR(Prefs::GetFloat("Jumpx"), -200, 2);
        ASSERT_TRUE(d.driver.Click("CloseLayout"));
        // The true argument matters here: the closed canvas is inactive and must still be found.
        EXPECT_FALSE(d.world.Find("ControlLayoutEditor/EditorCanvas", true)->activeSelf());
    }
    Device d(dir);
    d.Spawn("TouchControls");
    vg_EventHandler::PlayerLocalSpawnEvent();  // the controls wake when first shown
    d.driver.Frame();
    auto* jump =
        static_cast<engine::ui::RectTransform*>(d.world.Find("TouchControls/Jump", true)->transform());
    EXPECT_NEAR(jump->anchoredPosition().x, -200, 2);
    EXPECT_NEAR(jump->anchoredPosition().y, 100, 2);
    // Never-moved controls sit at their anchors.
    auto* fire =
        static_cast<engine::ui::RectTransform*>(d.world.Find("TouchControls/Fire", true)->transform());
    EXPECT_EQ(fire->anchoredPosition(), (engine::Vector2{0, 0}));
}

}  // namespace
}  // namespace orva::game::testing
