// Rules of the match components that one device decides alone: the actor list and its look-ups, the
// rendered camera, the change-team button, spawning while spectating or after the round, the settings
// panel, the free-for-all winner and leaving while a save is outstanding.
#include <gtest/gtest.h>

#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using game::Team;
using test::MatchCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

// Makes a bare object with a NetworkView of a hand-picked ViewId. The look-ups under test search
// by object name and by view id, so a test chooses both here.
engine::Transform* Character(engine::World& w, const std::string& name, int viewId) {
    engine::GameObject* go = w.CreateGameObject(name);
    go->AddComponent<net::NetworkView>()->ViewId = viewId;
    return go->transform();
}

TEST(MatchRules, ActorListKeepsOneEntryPerCharacterAndSkipsDestroyedViews) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    m.On(0, [&](MatchScene& s) {
        engine::World& w = m.net().world(0);
        engine::Transform* first = Character(w, "Bot1", 900);
        // The first flag means alive and the second a real player. An unknown character announced
        // alive gets a new entry; a later call with alive false keeps that entry and clears
        // isAlive.
        game::vg_EventHandler::OnRemoteActorChange(first, true, false);
        game::vg_EventHandler::OnRemoteActorChange(first, false, false);  // death
        EXPECT_FALSE(s.gm->OthersActorsInScene[0].isAlive);
        engine::Transform* again = Character(w, "Bot1", 901);
        // A respawned character is a new object with the same name and another view id. Its entry
        // is matched by name and updated in place: Actor moves to the new transform and isAlive
        // turns true, while the real-player flag passed here has no effect.
        game::vg_EventHandler::OnRemoteActorChange(again, true, true);
        EXPECT_EQ(s.gm->OthersActorsInScene.size(), 1u);
        // A failed EXPECT does not stop the lambda, and gtest's ASSERT macros cannot be used in a
        // function that returns a value, so the indexing below is guarded by hand.
        if (s.gm->OthersActorsInScene.size() != 1) return 0;
        const game::SceneActors& a = s.gm->OthersActorsInScene[0];
        EXPECT_EQ(a.Actor.get(), again);
        EXPECT_TRUE(a.isAlive);
        EXPECT_FALSE(a.isRealPlayer);  // kept from the first announcement
        game::vg_EventHandler::OnRemoteActorChange(Character(w, "Ghost", 902), false, true);
        EXPECT_EQ(s.gm->OthersActorsInScene.size(), 1u);  // a death without a spawn adds nothing

        EXPECT_EQ(s.gm->FindActor(901), again);
        // The name look-up hands back the list entry itself, compared by address, so nothing may
        // be added to the list after the reference was taken.
        EXPECT_EQ(s.gm->FindActor(std::string("Bot1")), &a);
        w.DestroyImmediate(again->gameObject());
        EXPECT_EQ(s.gm->FindActor(901), nullptr);  // listed, but its view is gone
        EXPECT_EQ(s.gm->FindActor(std::string("Bot1")), nullptr);

        s.ui->JoinTeam(1);
        int local = s.gm->OurPlayer->GetComponent<net::NetworkView>()->viewId();
        EXPECT_EQ(s.gm->FindActor(local), s.gm->OurPlayer->transform());
        EXPECT_EQ(s.gm->FindActor(std::string("Player1")), &s.gm->LocalActor);
        EXPECT_EQ(s.gm->FindActorOf(m.client(0).localPlayer()->actorNumber), s.gm->OurPlayer->transform());
        return 0;
    });
}

TEST(MatchRules, RenderedCameraIsReplacedOnlyByADeeperOne) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [&](MatchScene& s) {
        engine::World& w = m.net().world(0);
        auto cam = [&](float depth, bool main = false) {
            auto* c = w.CreateGameObject("Cam")->AddComponent<game::SceneCamera>();
            c->depth = depth;
            c->isMain = main;
            return c;
        };
        game::SceneCamera* main = cam(-1, true);
        EXPECT_EQ(s.gm->CameraRendered(), main);  // none set: the main camera
        game::SceneCamera* a = cam(0);
        s.gm->setCameraRendered(a);
        EXPECT_EQ(s.gm->CameraRendered(), a);
        s.gm->setCameraRendered(cam(0));  // equal depth: kept
        EXPECT_EQ(s.gm->CameraRendered(), a);
        game::SceneCamera* deeper = cam(1);
        s.gm->setCameraRendered(deeper);
        EXPECT_EQ(s.gm->CameraRendered(), deeper);
        deeper->setEnabled(false);  // a disabled current camera gives way to any
        game::SceneCamera* low = cam(-5);
        // Depth -5 would lose against 1 under the deeper-only rule; it is accepted because the
        // current camera is disabled.
        s.gm->setCameraRendered(low);
        EXPECT_EQ(s.gm->CameraRendered(), low);
        return 0;
    });
}

TEST(MatchRules, ChangeTeamButtonFollowsTheTeamRules) {
    struct Case {
        const char* mode;
        bool canChange, autoTeam, opening;
        int changes;
        bool shown;
    };
    // In TDM the button still shows at 3 changes and is hidden at 4. Automatic team selection
    // hides it while opening is true but not when opening is false, and FFA hides it even though
    // changing is allowed.
    const Case cases[] = {
        {"TDM", true, false, true, 0, true},  {"TDM", false, false, true, 0, false},
        {"FFA", true, false, true, 0, false}, {"TDM", true, false, true, 3, true},
        {"TDM", true, false, true, 4, false}, {"TDM", true, true, true, 0, false},
        {"TDM", true, true, false, 0, true},
    };
    for (const Case& c : cases) {
        MatchRoom room;
        room.mode = c.mode;
        MatchCluster m(1, room);
        m.Open();
        m.On(0, [&](MatchScene& s) {
            game::vg_GameData::Instance()->CanChangeTeam = c.canChange;
            s.menu->AutoTeamSelection = c.autoTeam;
            s.ui->ChangeTeamTimes = c.changes;
            EXPECT_EQ(s.menu->CanShowChangeTeam(c.opening), c.shown) << c.mode << " " << c.changes;
            game::vg_GameData::Instance()->CanChangeTeam = false;
            return 0;
        });
    }
}

TEST(MatchRules, TeamChangesCountFromTheFirstSpawn) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        // The first join already counts as 1, so the counter runs one ahead of real switches: the
        // count of 4 that hides the button means the first spawn and three switches.
        s.ui->JoinTeam(1);
        EXPECT_EQ(s.ui->ChangeTeamTimes, 1);
        s.ui->JoinTeam(2);
        EXPECT_EQ(s.ui->ChangeTeamTimes, 2);
        EXPECT_EQ(s.gm->LocalPlayerTeam(), Team::Recon);
        return 0;
    });
}

TEST(MatchRules, NoCharacterWhileSpectatingOrAfterTheRound) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        s.menu->OnSpectator(true);
        s.gm->SpawnPlayer(Team::Delta);
        EXPECT_TRUE(s.menu->WaitForSpectator);
        EXPECT_FALSE(s.gm->OurPlayer);
        // With spectating switched off, the identical SpawnPlayer call must succeed, which shows
        // that spectating was what blocked it.
        s.menu->OnSpectator(false);
        s.gm->SpawnPlayer(Team::Delta);
        EXPECT_TRUE(s.gm->OurPlayer);
        EXPECT_FALSE(s.roomCamera->activeSelf());
        s.gm->GameFinish = true;
        s.gm->SpawnPlayer(Team::Delta);
        EXPECT_TRUE(s.roomCamera->activeSelf());
        return 0;
    });
    m.net().Step();
    EXPECT_FALSE(m.scene(0).gm->OurPlayer);  // the old one is gone too, and no new one came
}

TEST(MatchRules, SettingsAreAppliedAndStored) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [](MatchScene& s) {
        int effects = 0;
        bool bloom = false;
        // The listener holds references to locals of this lambda, so it must be removed before the
        // lambda returns; a later effect change would otherwise write to variables that no longer
        // exist.
        auto token = game::vg_EventHandler::OnEffectChange().Add([&](bool, bool, bool b, bool, bool) {
            ++effects;
            bloom = b;
        });
        s.ui->SetQuality(1);
        s.ui->SetAnisotropic(0);
        s.ui->SetVolume(0.25f);
        s.ui->SetEffectsVolume(0.4f);
        s.ui->SetSensitivity(3.5f);
        s.ui->SetAimSensitivity(1.5f);
        s.ui->SetWeaponFov(70);
        s.ui->SetFrameRate(true);
        s.ui->SetMotionBlur(true);
        s.ui->SetMuteVoice(true);
        s.ui->SetPushToTalk(true);
        s.ui->SetBloom(true);
        using game::Prefs::GetFloat;
        using game::Prefs::GetInt;
        EXPECT_EQ(GetInt("orva.settings.quality"), 1);
        // The fallback of -1 tells a stored 0 from a key that was never written.
        EXPECT_EQ(GetInt("orva.settings.aniso", -1), 0);
        EXPECT_FLOAT_EQ(GetFloat("orva.settings.volume"), 0.25f);
        EXPECT_FLOAT_EQ(GetFloat("orva.settings.effectsvolume"), 0.4f);
        // Both heard at once: a gun under the effects group plays at master x effects.
        EXPECT_FLOAT_EQ(orva::engine::Audio::Current().GainOf(orva::engine::AudioMixGroup::Effects), 0.25f * 0.4f);
        EXPECT_FLOAT_EQ(GetFloat("orva.settings.sensitivity"), 3.5f);
        EXPECT_FLOAT_EQ(GetFloat("orva.settings.sensitivity.aim"), 1.5f);
        EXPECT_FLOAT_EQ(GetFloat("orva.weapon.fov"), 70);
        EXPECT_EQ(GetInt("orva.settings.framerate"), 1);
        EXPECT_EQ(GetInt("orva.settings.motionb"), 1);
        EXPECT_EQ(GetInt("orva.settings.mutevoicechat"), 1);
        EXPECT_EQ(GetInt("orva.settings.pushtotalk"), 1);
        EXPECT_FLOAT_EQ(s.menu->m_sensitive, 3.5f);
        EXPECT_EQ(s.menu->WeaponCameraFog, 70);
        // Two of the twelve setter calls announce an effect change. SetBloom runs last and the
        // listener keeps the flag of the latest event, so bloom must be true by now.
        EXPECT_EQ(effects, 2);
        EXPECT_TRUE(bloom);
        game::vg_EventHandler::OnEffectChange().Remove(token);
        return 0;
    });
}

TEST(MatchRules, FreeForAllWinnerIsTheLeadingPlayerUnlessABotReachedTheLimit) {
    MatchRoom room;
    room.mode = "FFA";
    room.maxKills = 10;
    MatchCluster m(2, room);
    m.Open();
    m.net().Settle();
    // The second client reports its own kills as a player property; the Settle that follows lets
    // the value reach client 0, where the winner is judged.
    m.client(1).setLocalPlayerProperties({{"Kills", net::Value(int32_t(7))}});
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        // With 9 kills the bot is ahead of Player2's 7 but short of the room's limit of 10, so the
        // player still wins. At 10 the bot takes the win, and CheckScore ends the round.
        s.settings->BestBot = [] { return game::BotLeader{true, "Bot Vex", 9}; };
        EXPECT_EQ(s.menu->PlayerStar, "Player2");
        EXPECT_EQ(s.settings->GetWinnerName(), "Player2");
        s.settings->BestBot = [] { return game::BotLeader{true, "Bot Vex", 10}; };
        EXPECT_EQ(s.settings->GetWinnerName(), "Bot Vex");
        s.settings->CheckScore();
        EXPECT_TRUE(s.timer->isFinish);
        return 0;
    });
}

TEST(MatchRules, LeavingWaitsForAnOutstandingSaveBeforeTheMainMenu) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    game::vg_DataBase* db =
        m.On(0, [&](MatchScene&) { return game::vg_DataBase::CreateGuest(m.net().world(0)); });
    db->isSavingData = true;
    m.On(0, [](MatchScene& s) {
        s.ui->LeftRoom(true);
        return 0;
    });
    m.Step(3);
    // Leaving happens in two parts: the room is left and the screen goes fully black regardless of
    // the save, but the scene change is held back while the flag is set.
    EXPECT_FALSE(m.client(0).inRoom());
    EXPECT_TRUE(m.scene(0).ui->BlackScreenShown);
    EXPECT_FLOAT_EQ(m.scene(0).ui->FinalFadeAlpha, 1);
    EXPECT_NE(m.On(0, [](MatchScene&) { return engine::SceneManager::GetActiveScene()->name(); }),
              "MainMenu");
    db->isSavingData = false;
    // No second LeftRoom call is made: the pending departure must notice by itself that the save
    // has ended, within the limit of 5 passed to StepUntil.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            return m.On(
                0, [](MatchScene&) { return engine::SceneManager::GetActiveScene()->name() == "MainMenu"; });
        },
        5));
}

}  // namespace
