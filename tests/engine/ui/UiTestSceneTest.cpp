// The UI test scene (a test fixture beside this file), loaded from its file and driven through touches only.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/Log.h"
#include "tests/engine/ui/MenuFixture.h"

namespace orva::engine::ui::testing {
namespace {

using Calls = std::vector<std::string>;

// Loads a scene from its content file and plays it through injected input, checking mainly what
// reaches the scene's MenuProbe. The constructor does the whole set-up, in an order that matters:
// types, log sink, resolution and content root come before the load, and the probe is looked up
// after a frame has run. The expected strings and positions depend on the scene file, so the two
// must be changed together.
class UiTestScene : public ::testing::Test {
  protected:
    UiTestScene() : world(WorldOptions{"scene", 1, 0.02f, false}), driver(world) {
        MenuProbe::Register();
        // Added before the load, so warnings and errors raised while loading are counted too.
        world.log().AddSink(log);
        Display::Of(world).SetResolution(800, 600);
        EventSystem::Of(world);
        Assets::Of(world).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/tests/engine/ui/content");
        World::Scope scope(world);
        scene = SceneManager::LoadSceneNow(world, "UiTest");
        driver.Frame();
        probe = world.FindObjectOfType<MenuProbe>();
    }

    World world;
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    // Declared after world, which it is constructed with, because members are initialised in
    // declaration order.
    UiDriver driver;
    Scene* scene = nullptr;
    MenuProbe* probe = nullptr;
};

TEST_F(UiTestScene, LoadsCleanly) {
    ASSERT_TRUE(scene);
    ASSERT_TRUE(probe);
    EXPECT_EQ(log->Count(LogLevel::Error), 0u);
    EXPECT_EQ(log->Count(LogLevel::Warning), 0u);
    EXPECT_EQ(driver.TextOf("PlayButton"), "PlayButton");
    EXPECT_EQ(driver.TextOf("RegionDropdown/Label"), "eu");
    EXPECT_EQ(driver.TextOf("NameInput/Placeholder"), "Your name");
}

TEST_F(UiTestScene, ButtonsGroupsAndOverlap) {
    ASSERT_TRUE(probe);
    EXPECT_TRUE(driver.Click("PlayButton"));
    driver.Click("LockedButton");  // its canvas group is not interactable
    driver.Tap({410, 470});        // where the two overlapping buttons meet
    // The locked button adds no entry, and the shared spot yields one call, not two.
    EXPECT_EQ(probe->calls, (Calls{"OnPlay 7", "OnPlay 2"}));
}

// A pointer's click on a button or toggle is heard; a refused click and a call from code are not.
TEST_F(UiTestScene, ClicksAreHeardOnlyWhenAPointerPressesAnInteractableWidget) {
    auto* device = new SilentAudioBackend;
    // Ownership goes to the audio system; device stays as a plain pointer for counting plays and
    // is valid while that backend is in place.
    Audio::Of(world).SetBackend(std::unique_ptr<AudioBackend>(device));
    Audio::Of(world).AddClip("Click", 0.05f);
    EventSystem::Of(world).clickSound = "Click";
    driver.Click("PlayButton");
    driver.Click("MusicToggle");
    driver.Click("LockedButton");
    driver.Find("PlayButton")->GetComponent<Button>()->Press();
    EXPECT_EQ(device->CountPlays("Click"), 2);
}

TEST_F(UiTestScene, ToggleSliderDropdownAndInput) {
    ASSERT_TRUE(probe);
    driver.Click("MusicToggle");
    driver.Drag({300, 400}, {451, 400});
    driver.Click("RegionDropdown");
    driver.Click("Item 3: jp");
    driver.Type("NameInput", "Ana Player With A Long Name");
    EXPECT_EQ(probe->calls.front(), "OnToggle true");
    // Counted from the end, because a drag can report values on its way to 8.
    EXPECT_EQ(probe->calls[probe->calls.size() - 3], "OnVolume 8");
    EXPECT_EQ(probe->calls[probe->calls.size() - 2], "OnRegion 3");
    EXPECT_EQ(probe->calls.back(), "OnName Ana Player W");  // 12 characters
    EXPECT_FALSE(driver.Find("NameInput/Placeholder"));
}

TEST_F(UiTestScene, ListGrowsAndShrinksWithRowsFromATemplate) {
    GameObject* content = driver.Find("RoomList/Content");
    ASSERT_TRUE(content);
    World::Scope scope(world);
    GameObject* prototype = Resources::Load<GameObject>("UiTestRow");
    ASSERT_TRUE(prototype);
    std::vector<GameObject*> rows;
    for (int i = 0; i < 5; ++i) {
        GameObject* row = Instantiate(prototype, content->transform());
        row->setName("Room" + std::to_string(i));
        // i is captured by value, so Room1 still calls with 101 after the loop has ended.
        row->GetComponent<Button>()->onClick.AddListener([this, i] { probe->OnPlay(100 + i); });
        rows.push_back(row);
    }
    driver.Frame();
    // A margin of 10, five rows of 30 and four gaps of 5: 180.
    EXPECT_FLOAT_EQ(Rt(content)->size().y, 10 + 5 * 30 + 4 * 5);
    driver.Click("Room1");
    EXPECT_FALSE(driver.IsTopAt("Room4"));
    driver.Drag({400, 80}, {400, 200});
    EXPECT_TRUE(driver.IsTopAt("Room4"));
    driver.Click("Room4");
    EXPECT_EQ(probe->calls, (Calls{"OnPlay 101", "OnPlay 104"}));

    for (int i = 1; i < 5; ++i) world.Destroy(rows[i]);
    driver.Frame(2);
    // With Room0 left the height is 10 + 30 = 40, and the list must scroll back so that this row
    // shows.
    EXPECT_FLOAT_EQ(Rt(content)->size().y, 40);
    EXPECT_TRUE(driver.IsTopAt("Room0"));
}

}  // namespace
}  // namespace orva::engine::ui::testing
