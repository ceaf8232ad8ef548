// Where touches land on a canvas, and the on-screen weapon switch driving a gun manager by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/PreferenceStore.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiDriver.h"
#include "game/controls/ControlsTypes.h"
#include "game/controls/vg_JoystickUtils.h"
#include "game/controls/vg_WeaponMobileSwitcher.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"
#include "tests/support/TempDir.h"

namespace orva::game::testing {
namespace {

// Stands in for the gun manager: an equipped list of gun IDs and the registered switch calls.
class GunManagerProbe : public engine::Component {
  public:
    // Gun IDs by slot, with -1 for an empty slot. current is an index into this list and not a gun
    // ID; it must stay within the list, and the list must not be empty when switching.
    std::vector<int> equip{0, 1, 2, 3};
    int current = 0;
    std::vector<bool> calls;  // true = next
    // Returns the new slot, not the gun in it; a caller gets the gun through GetEquippedGunID.
    // With four slots, slot 3 goes to (3 + 1) % 4 = 0.
    int SwitchNext() {
        calls.push_back(true);
        return current = (current + 1) % static_cast<int>(equip.size());
    }
    int SwitchPrevious() {
        calls.push_back(false);
        int n = static_cast<int>(equip.size());
        // Adding n first keeps the remainder from going negative: from slot 0 of three, (0 + 3 -
        // 1) % 3 = 2, the last slot.
        return current = (current + n - 1) % n;
    }
    // Any slot outside the list answers -1, the same as an empty one.
    int GetEquippedGunID(int i) const { return i >= 0 && i < static_cast<int>(equip.size()) ? equip[i] : -1; }
    int GetCurrentGunID() const { return equip[current]; }
};

// The type registry is shared by the whole process while the fixture is built anew for each test,
// so the registration runs once. The switcher finds these methods by name, so the strings must
// match what it calls.
void RegisterProbe() {
    static bool done = false;
    if (done) return;
    done = true;
    reflect::Register<GunManagerProbe>("GunManagerProbe")
        .base<engine::Component>()
        .method("SwitchNext", &GunManagerProbe::SwitchNext)
        .method("SwitchPrevious", &GunManagerProbe::SwitchPrevious)
        .method("GetEquippedGunID", &GunManagerProbe::GetEquippedGunID)
        .method("GetCurrentGunID", &GunManagerProbe::GetCurrentGunID);
}

engine::WorldOptions Quiet() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

class WeaponSwitch : public ::testing::Test {
  protected:
    // First, so it goes after the world that writes there.
    orva::test::TempDir prefsRoot{"orva-weapon-switch"};
    std::filesystem::path prefs = prefsRoot / "prefs";
    engine::World world{Quiet()};
    engine::World::Scope scope{world};
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();

    WeaponSwitch() {
        RegisterProbe();
        world.log().AddSink(log);
        engine::Assets::Of(world).SetContentRoot(std::filesystem::path(ORVA_SOURCE_DIR) / "content");
        engine::Display::Of(world).SetResolution(1280, 720);
        engine::ui::EventSystem::Of(world);
    }

    // Looks the expected icon up in the game data, so the tests hold no sprite names. It needs the
    // world in scope and the content root set.
    std::string Icon(int gunID) { return vg_GameData::Instance()->GetWeapon(gunID).GunIcon; }
    size_t Complaints() {
        return log->Count(engine::LogLevel::Error) + log->Count(engine::LogLevel::Warning);
    }
};

// The second argument is an index into the current touches, not a finger ID: 0 is finger 7 and 1
// is finger 9.
TEST_F(WeaponSwitch, TouchPositionFollowsTheCanvasMode) {
    engine::GameObject* go = engine::ui::CreateUiObject(world, "Canvas");
    auto* canvas = go->AddComponent<engine::ui::Canvas>();
    engine::Input& input = engine::Input::Of(world);
    input.BeginTouch(7, {100, 200});
    input.BeginTouch(9, {1280, 360});  // right edge, half height
    // No driver steps this world, so the frame is begun by hand to make the two touches current.
    input.BeginFrame(0.02f, 0.02);

    // An overlay canvas is measured in screen pixels, so the touch position comes back unchanged
    // with z at 0.
    canvas->renderMode = engine::ui::RenderMode::ScreenSpaceOverlay;
    EXPECT_EQ(vg_JoystickUtils::TouchPosition(canvas, 0), (engine::Vector3{100, 200, 0}));
    EXPECT_EQ(vg_JoystickUtils::TouchPosition(canvas, 1), (engine::Vector3{1280, 360, 0}));

    // Camera at the origin looking along +z, canvas plane 10 units ahead.
    engine::GameObject* camGo = world.CreateGameObject("Camera");
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->fieldOfView = 90;
    canvas->renderMode = engine::ui::RenderMode::ScreenSpaceCamera;
    go->transform()->setPosition({0, 0, 10});
    // The touch is cast as a ray onto the canvas plane. Half height gives y = 0, and the right
    // edge gives x = 10 * 1280 / 720, about 17.78. No camera is passed here, so one is found
    // without the caller's help.
    engine::Vector3 edge = vg_JoystickUtils::TouchPosition(canvas, 1);
    EXPECT_NEAR(edge.x, 10 * 1280.0f / 720.0f, 1e-3f);  // tan(45) x aspect x distance
    EXPECT_NEAR(edge.y, 0, 1e-3f);
    EXPECT_NEAR(edge.z, 10, 1e-3f);
    // Moving the camera moves the point on the plane.
    camGo->transform()->setPosition({2, 3, 0});
    // With the camera at (2, 3, 0) the same ray lands at about (19.78, 3) on the plane.
    engine::Vector3 moved = vg_JoystickUtils::TouchPosition(canvas, 1, cam);
    EXPECT_NEAR(moved.x, edge.x + 2, 1e-3f);
    EXPECT_NEAR(moved.y, 3, 1e-3f);
    // A plane behind the camera is never reached.
    go->transform()->setPosition({0, 0, -10});
    EXPECT_EQ(vg_JoystickUtils::TouchPosition(canvas, 1), engine::Vector3{});

    canvas->renderMode = engine::ui::RenderMode::WorldSpace;
    // World-space canvases and a null canvas give the zero vector, which looks the same as a real
    // hit at the origin.
    EXPECT_EQ(vg_JoystickUtils::TouchPosition(canvas, 0), engine::Vector3{});
    EXPECT_EQ(vg_JoystickUtils::TouchPosition(nullptr, 0), engine::Vector3{});
}

TEST_F(WeaponSwitch, WithoutAGunManagerNothingHappensQuietly) {
    engine::GameObject* go = engine::ui::CreateUiObject(world, "Switch");
    auto* image = go->AddComponent<engine::ui::Image>();
    image->sprite = "Before";
    auto* sw = go->AddComponent<vg_WeaponMobileSwitcher>();
    sw->PreviewImage = image;
    // Raised first so that the switcher has had its chance to look for a gun manager before the
    // buttons are used.
    vg_EventHandler::PlayerLocalSpawnEvent();  // no game manager, no player
    sw->ChangeWeapon(true);
    sw->ChangeWeapon(false);
    EXPECT_FALSE(sw->GunManager);
    EXPECT_EQ(image->sprite, "Before");
    EXPECT_EQ(Complaints(), 0u);
}

TEST_F(WeaponSwitch, ForwardAndBackwardReachTheGunManagerAndShowTheIcon) {
    engine::GameObject* go = engine::ui::CreateUiObject(world, "Switch");
    auto* image = go->AddComponent<engine::ui::Image>();
    auto* sw = go->AddComponent<vg_WeaponMobileSwitcher>();
    sw->PreviewImage = image;
    auto* probe = world.CreateGameObject("Guns")->AddComponent<GunManagerProbe>();
    probe->equip = {1, 4, 2};
    // Set directly, so this test depends on neither a game manager nor a player.
    sw->GunManager = probe;
    // If the two icons were equal, the checks below could not tell a switch from no change.
    ASSERT_NE(Icon(4), Icon(1));

    sw->ChangeWeapon(true);
    EXPECT_EQ(image->sprite, Icon(4));
    sw->ChangeWeapon(true);
    EXPECT_EQ(image->sprite, Icon(2));
    sw->ChangeWeapon(false);
    // Two steps forward went from slot 0 to slots 1 and 2 (guns 4 and 2); two steps back return to
    // slot 0, gun 1.
    sw->ChangeWeapon(false);
    EXPECT_EQ(image->sprite, Icon(1));
    sw->ChangeWeapon(false);  // wraps to the last slot
    EXPECT_EQ(image->sprite, Icon(2));
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, true, false, false, false}));

    // An empty slot keeps the last icon.
    probe->equip = {1, -1};
    // current was left at 2, which is outside the new two-slot list. The next switch reaches slot
    // 1, whose -1 has no weapon to look up, so the image is left alone.
    probe->current = 0;
    sw->ChangeWeapon(true);
    EXPECT_EQ(image->sprite, Icon(2));
    EXPECT_EQ(Complaints(), 0u);
}

TEST_F(WeaponSwitch, ShippedButtonsDriveTheLocalPlayersGunManager) {
    // The shipped controls read their saved layout from the preferences, so the store is opened
    // before the template is spawned.
    engine::PreferenceStore::Of(world).Open(prefs, "device");
    engine::ui::UiDriver driver{world, 0.02f};
    auto* manager = world.CreateGameObject("GameManager")->AddComponent<vg_GameManager>();
    engine::GameObject* player = world.CreateGameObject("Player");
    engine::GameObject* hands = world.CreateGameObject("Hands");
    // The probe sits on a child of the player, so the switcher has to search below the player
    // object to find it.
    hands->transform()->SetParent(player->transform());
    auto* probe = hands->AddComponent<GunManagerProbe>();
    probe->equip = {0, 1, 3};
    probe->current = 2;
    // Set before the spawn event, because the switcher looks up the local player's gun manager
    // when it wakes.
    manager->OurPlayer = player;

    ASSERT_NE(engine::Resources::Instantiate("TouchControls", {}, engine::Quaternion::identity()), nullptr);
    // Taken after the template has loaded, so only complaints from the event and the clicks count.
    size_t before = Complaints();
    vg_EventHandler::PlayerLocalSpawnEvent();  // shows the canvas; the switcher wakes after the event
    driver.Frame();
    auto* sw = world.FindObjectOfType<vg_WeaponMobileSwitcher>();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->GunManager.get(), probe);
    auto* preview = sw->PreviewImage.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->sprite, "");
    // 55 frames of 0.02 s are 1.1 s, just past the delay of about a second; slot 2 holds gun 3.
    driver.Frame(55);  // a second later the weapon in hand is shown
    EXPECT_EQ(preview->sprite, Icon(3));

    ASSERT_TRUE(driver.Click("NextWeapon"));
    // Slot 2 is the last of three, so next wraps to slot 0, gun 0. The two steps back then pass
    // slot 2 and stop at slot 1, gun 1.
    EXPECT_EQ(preview->sprite, Icon(0));
    ASSERT_TRUE(driver.Click("PreviousWeapon"));
    ASSERT_TRUE(driver.Click("PreviousWeapon"));
    EXPECT_EQ(preview->sprite, Icon(1));
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Complaints(), before);
}

}  // namespace
}  // namespace orva::game::testing
