// The control layout editor: first run, save, restore in a later session, reset, screen clamping.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/PreferenceStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiDriver.h"
#include "game/controls/ControlButton.h"
#include "game/controls/ControlsOpener.h"
#include "game/controls/UICustomizer.h"
#include "game/controls/UIDrag.h"
#include "game/core/Prefs.h"
#include "tests/game/controls/ControlsFixture.h"
#include "tests/support/TempDir.h"

namespace orva::game::testing {
namespace {

using engine::Vector2;

// One device session: a world whose preferences live in dir.
struct Session {
    // Scope depends on world and must follow it. Tests put an earlier session in its own block, so
    // that its world is gone before the next one opens the same directory.
    engine::World world{ControlsWorldOptions()};
    engine::World::Scope scope{world};
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    engine::GameObject* canvas = nullptr;

    explicit Session(const std::filesystem::path& dir) {
        world.log().AddSink(log);
        // The store is opened before any control exists, because the editor and the control
        // buttons read their positions from it as they start.
        engine::PreferenceStore::Of(world).Open(dir, "device");
        engine::Display::Of(world).SetResolution(800, 600);
        engine::ui::EventSystem::Of(world);
        canvas = engine::ui::CreateUiObject(world, "Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
    }

    // The factory position is used twice: as the place where the piece starts and as defaulPos,
    // the place ResetData returns it to.
    engine::GameObject* Piece(engine::Transform* parent, const std::string& name, Vector2 factory) {
        engine::GameObject* go = engine::ui::CreateUiObject(world, name, parent);
        Rt(go)->setAnchors({0, 0}, {0, 0});
        Rt(go)->setSizeDelta({80, 80});
        Rt(go)->setAnchoredPosition(factory);
        go->AddComponent<engine::ui::Image>();
        go->AddComponent<UIDrag>()->defaulPos = factory;
        return go;
    }

    // The editor: two pieces below mobileControl.
    UICustomizer* Editor() {
        engine::GameObject* holder = engine::ui::CreateUiObject(world, "MobileControl", canvas->transform());
        Rt(holder)->StretchToParent();
        Piece(holder->transform(), "Fire", {700, 100});
        Piece(holder->transform(), "Jump", {600, 200});
        auto* editor = world.CreateGameObject("Editor")->AddComponent<UICustomizer>();
        editor->mobileControl = holder;
        world.Frame(0.02f);  // its first frame
        return editor;
    }

    // Returns the position relative to the anchor, the same values that are stored in the
    // preferences.
    Vector2 Anchored(const std::string& name) { return Rt(Find(name))->anchoredPosition(); }
    engine::GameObject* Find(const std::string& name) { return engine::ui::UiDriver(world).Find(name); }
};

class LayoutEditor : public ::testing::Test {
  protected:
    // Root must precede dir, which is derived from it. As gtest builds a new fixture for each
    // test, every test begins with no stored layout.
    orva::test::TempDir root{"orva-layout"};
    std::filesystem::path dir = root / "prefs";
};

TEST_F(LayoutEditor, FirstOpeningStoresTheFactoryLayoutAndTheSecondLoadsIt) {
    {
        Session s(dir);
        s.Editor();
        EXPECT_TRUE(s.log->Contains("ControlReseted"));
        EXPECT_EQ(Prefs::GetInt("forFirstTime"), 1);
        // A key is the piece's name followed by x or y, so Fire at (700, 100) is stored as Firex =
        // 700 and Firey = 100.
        EXPECT_EQ(Prefs::GetFloat("Firex"), 700);
        EXPECT_EQ(Prefs::GetFloat("Jumpy"), 200);
    }
    Session s(dir);
    // Written before the editor exists, so its first frame picks the value up. Only x changes; y
    // keeps the 100 stored by the first session, which gives (650, 100).
    Prefs::SetFloat("Firex", 650);  // stored by an earlier save
    UICustomizer* editor = s.Editor();
    EXPECT_TRUE(s.log->Contains("ControlDataLoaded"));
    EXPECT_EQ(editor->buttons.size(), 2u);
    EXPECT_EQ(s.Anchored("Fire"), (Vector2{650, 100}));
}

TEST_F(LayoutEditor, MovedAndSavedControlIsRestoredInTheGameSceneOfANewSession) {
    {
        Session s(dir);
        UICustomizer* editor = s.Editor();
        engine::ui::UiDriver driver(s.world);
        // Fire starts at (700, 100), so the drag should end at (700 - 300, 100 + 150) = (400,
        // 250), give or take the two units allowed below.
        ASSERT_TRUE(driver.DragBy("Fire", {-300, 150}));
        s.world.Frame(0.02f);
        Vector2 moved = s.Anchored("Fire");
        EXPECT_NEAR(moved.x, 400, 2);  // the piece's centre followed the finger
        EXPECT_NEAR(moved.y, 250, 2);
        EXPECT_EQ(Prefs::GetFloat("Firex"), 700);  // nothing stored before saving
        editor->CallMethod("SaveData", {});
    }
    Session s(dir);
    // The game scene's control with the same name moves to the stored spot; an unknown one to 0, 0.
    engine::GameObject* fire = engine::ui::CreateUiObject(s.world, "Fire", s.canvas->transform());
    fire->AddComponent<ControlButton>();
    engine::GameObject* voice = engine::ui::CreateUiObject(s.world, "Voice", s.canvas->transform());
    // Voice has no stored keys, and its missing values read as 0. Starting it away from the origin
    // shows that the button really overwrites the position.
    Rt(voice)->setAnchoredPosition({123, 45});
    voice->AddComponent<ControlButton>();
    // No frame has run since the components were added, so ControlButton must apply the stored
    // position while it is being added.
    EXPECT_NEAR(Rt(fire)->anchoredPosition().x, 400, 2);
    EXPECT_NEAR(Rt(fire)->anchoredPosition().y, 250, 2);
    EXPECT_EQ(Rt(voice)->anchoredPosition(), (Vector2{0, 0}));
}

TEST_F(LayoutEditor, ResetRestoresFactoryPositionsAndLoadDiscardsUnsavedMoves) {
    Session s(dir);
    UICustomizer* editor = s.Editor();
    // Jump's x goes through 10 (saved), 300 (not saved), 10 (loaded) and 600 (reset). The store
    // keeps 10 until the last SaveData, which shows that moving and resetting touch only the
    // screen.
    Rt(s.Find("Jump"))->setAnchoredPosition({10, 10});
    editor->SaveData();
    Rt(s.Find("Jump"))->setAnchoredPosition({300, 300});
    editor->LoadData();
    EXPECT_EQ(s.Anchored("Jump"), (Vector2{10, 10}));
    editor->ResetData();
    EXPECT_EQ(s.Anchored("Jump"), (Vector2{600, 200}));
    EXPECT_EQ(Prefs::GetFloat("Jumpx"), 10);  // reset stores nothing
    editor->SaveData();
    EXPECT_EQ(Prefs::GetFloat("Jumpx"), 600);
}

TEST_F(LayoutEditor, PieceDraggedPastTheScreenEdgeStaysAtTheEdge) {
    Session s(dir);
    s.Editor();
    engine::ui::UiDriver driver(s.world);
    // Unclamped, Jump would end at (600 + 500, 200 + 900) = (1100, 1100), beyond both edges of the
    // 800 x 600 screen. The bounds below leave one pixel of slack inside each edge.
    ASSERT_TRUE(driver.DragBy("Jump", {500, 900}));
    s.world.Frame(0.02f);
    engine::Vector3 p = s.Find("Jump")->transform()->position();
    EXPECT_LE(p.x, 800);
    EXPECT_LE(p.y, 600);
    EXPECT_GE(p.x, 799);
    EXPECT_GE(p.y, 599);
}

TEST_F(LayoutEditor, OpenerSwapsTheGameControlsForTheEditorCanvas) {
    Session s(dir);
    engine::GameObject* hud = s.world.CreateGameObject("Hud");
    engine::GameObject* editorCanvas = s.world.CreateGameObject("EditorCanvas");
    // The editor canvas starts hidden and the hud visible, so Open has to change both and Close
    // has to change both back. The flags are read without running a frame.
    editorCanvas->SetActive(false);
    auto* opener = s.world.CreateGameObject("Opener")->AddComponent<ControlsOpener>();
    opener->componentsToEnableOrDisable = {hud};
    opener->controlCanvas = editorCanvas;
    opener->Open();
    EXPECT_FALSE(hud->activeSelf());
    EXPECT_TRUE(editorCanvas->activeSelf());
    opener->Close();
    EXPECT_TRUE(hud->activeSelf());
    EXPECT_FALSE(editorCanvas->activeSelf());
}

}  // namespace
}  // namespace orva::game::testing
