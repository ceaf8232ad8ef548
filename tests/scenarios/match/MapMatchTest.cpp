// The shipped maps carry the match layer: it loads without errors, finds its spawn points and HUD, and a
// player joins through the HUD's buttons on every peer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/assets/SceneManager.h"
#include "engine/input/Display.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiDriver.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/match/vg_SettingsPanel.h"
#include "game/player/PlayerTypes.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;

namespace {

class MapMatch : public ::testing::TestWithParam<const char*> {};

// What the first-person camera shows over a grid of view rays: the level, never the inside of the
// character it rides on, and more than one surface of it.
void ExpectViewSeesTheLevel(engine::World& w, const engine::Camera& view, const engine::GameObject& self) {
    engine::DrawList list;
    engine::BuildDrawList(w, &view, list);
    std::set<const engine::GameObject*> objects;
    std::set<std::string> surfaces;
    int rays = 0, sky = 0, close = 0;
    for (int y = -4; y <= 4; ++y)
        for (int x = -8; x <= 8; ++x, ++rays) {
            const auto hit =
                engine::PickView(list, list.eye, engine::ViewRay(list, x / 8.5f, y / 4.5f, 16.0f / 9), false);
            if (!hit) {
                ++sky;
                continue;
            }
            EXPECT_FALSE(hit->object->transform()->IsChildOf(self.transform()))
                << "the view shows its own body";
            close += hit->distance < 0.3f;
            objects.insert(hit->object);
            if (hit->batch.rfind("surface:", 0) == 0) surfaces.insert(hit->batch);
        }
    EXPECT_EQ(close, 0) << "the eye sits inside something";
    EXPECT_LT(sky, rays) << "the view shows no level at all";
    EXPECT_GE(objects.size(), 3u);
    EXPECT_GE(surfaces.size(), 2u) << "the level's surfaces are drawn with their materials";
}

TEST_P(MapMatch, LoadsTheMatchLayerAndJoinsThroughTheHud) {
    test::NetClusterOptions o;
    o.frameSeconds = 1.0f / 30;
    test::NetCluster c(o);
    std::vector<std::shared_ptr<engine::CaptureSink>> logs;
    for (size_t i = 0; i < c.size(); ++i) {
        engine::World& w = c.world(i);
        engine::Assets::Of(w).SetContentRoot(ORVA_SOURCE_DIR "/content");
        game::UseTemplateAssets(w);
        engine::Display::Of(w).SetResolution(1280, 720);
        engine::ui::EventSystem::Of(w);
        logs.push_back(std::make_shared<engine::CaptureSink>());
        w.log().AddSink(logs.back());
    }
    net::RoomOptions ro;
    ro.customProperties = {{"GameMode", net::Value(std::string("TDM"))},
                           {"TimeRoom", net::Value(int32_t(300))},
                           {"LevelName", net::Value(std::string(GetParam()))}};
    c.client(0).createRoom("map", ro);
    // As the lobby does: the queue waits while the map loads; the match manager resumes it.
    for (size_t i = 0; i < c.size(); ++i) {
        if (i > 0) c.client(i).joinRoom("map");
        ASSERT_TRUE(c.StepUntil([&] { return c.client(i).inRoom(); }));
        c.client(i).setMessageQueueRunning(false);
        ASSERT_NE(engine::SceneManager::LoadSceneNow(c.world(i), GetParam()), nullptr);
    }
    c.Settle();
    for (size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(logs[i]->Count(engine::LogLevel::Error), 0u) << i;
        engine::World::Scope scope(c.world(i));
        auto* gm = game::vg_GameManager::Instance();
        auto* ui = game::vg_UIReferences::Instance();
        ASSERT_TRUE(gm && ui) << i;
        EXPECT_FALSE(gm->DeltaSpawnPoint.empty());
        EXPECT_FALSE(gm->ReconSpawnPoint.empty());
        EXPECT_FALSE(gm->AllSpawnPoints.empty());
        EXPECT_TRUE(gm->m_RoomCamera && gm->m_RoomCamera->activeSelf());
        engine::Camera* shown = engine::SelectCamera(c.world(i));
        EXPECT_TRUE(shown && shown->gameObject() == gm->m_RoomCamera.get())
            << "the room camera renders before a spawn";
        EXPECT_EQ(gm->GameMatchState, game::MatchState::Playing);
        EXPECT_TRUE(ui->TimeText && ui->Team1Panel && ui->JoinBusttons && ui->JoinBusttons->activeSelf());
    }
    for (size_t i = 0; i < c.size(); ++i) {
        engine::World::Scope scope(c.world(i));
        engine::ui::UiDriver driver(c.world(i), o.frameSeconds);
        ASSERT_TRUE(driver.Click(i == 0 ? "JoinDelta" : "JoinRecon")) << i;
    }
    c.Step(45);  // 1.5 s: the scoreboard refreshes every second
    for (size_t i = 0; i < c.size(); ++i) {
        engine::World::Scope scope(c.world(i));
        auto* gm = game::vg_GameManager::Instance();
        auto* ui = game::vg_UIReferences::Instance();
        EXPECT_EQ(gm->LocalPlayerTeam(), i == 0 ? game::Team::Delta : game::Team::Recon);
        ASSERT_TRUE(gm->OurPlayer) << i;
        EXPECT_FALSE(gm->m_RoomCamera->activeSelf());
        // Each peer renders its own character's view, never the other player's copy.
        engine::Camera* view = engine::SelectCamera(c.world(i));
        ASSERT_TRUE(view) << i;
        EXPECT_EQ(view->transform()->root()->gameObject(), gm->OurPlayer.get()) << i;
        size_t rendering = 0;
        for (engine::Camera* cam : c.world(i).FindObjectsOfType<engine::Camera>())
            rendering += cam->isActiveAndEnabled();
        EXPECT_EQ(rendering, 1u) << "the remote copy's camera stays off";
        ExpectViewSeesTheLevel(c.world(i), *view, *gm->OurPlayer);
        EXPECT_FALSE(ui->JoinBusttons->activeSelf());
        EXPECT_EQ(ui->TimeText->text().size(), 5u);  // "MM:SS"
        auto team1 = ui->RowsOf(ui->Team1Panel.get()), team2 = ui->RowsOf(ui->Team2Panel.get());
        ASSERT_EQ(team1.size(), 1u) << i;
        ASSERT_EQ(team2.size(), 1u) << i;
        EXPECT_EQ(team1[0]->NameText->text(), "<b></b> Player1");
        EXPECT_EQ(team2[0]->ScoreText->text(), "0");
        // Both characters exist on this peer, beside the match object, the kill feed, the pick-up hub, the
        // item manager, the drop hub, the kick vote and the bot manager.
        EXPECT_EQ(c.world(i).FindObjectsOfType<net::NetworkView>().size(), 9u);
    }

    // The settings panel opens with the stored values on its controls, and a change is stored at once.
    engine::World::Scope scope(c.world(0));
    game::Prefs::SetFloat(game::PropertiesKeys::Volume, 0.4f);
    game::vg_UIReferences::Instance()->ActiveOptions();
    c.Step(2);
    auto* panel = c.world(0).FindObjectOfType<game::vg_SettingsPanel>();
    ASSERT_TRUE(panel && panel->VolumeSlider && panel->FrameRateToggle && panel->QualityDropdown);
    EXPECT_FLOAT_EQ(panel->VolumeSlider->value(), 0.4f);
    EXPECT_EQ(panel->VolumeSlider->valueText->text(), "40%");
    EXPECT_FALSE(panel->QualityDropdown->options.empty());
    engine::ui::UiDriver driver(c.world(0), o.frameSeconds);
    ASSERT_TRUE(driver.Click("FrameRateToggle"));
    EXPECT_EQ(game::Prefs::GetInt(game::PropertiesKeys::FrameRate), 1);
    panel->VolumeSlider->setValue(0.7f);
    EXPECT_FLOAT_EQ(game::Prefs::GetFloat(game::PropertiesKeys::Volume), 0.7f);
}

INSTANTIATE_TEST_SUITE_P(Maps, MapMatch, ::testing::Values("Harbor", "Citadel"));

}  // namespace
