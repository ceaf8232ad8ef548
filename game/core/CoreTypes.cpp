// CoreTypes.cpp -- the reflection table of the core game types, so data files can name them.
#include "game/core/vg_FrameRateCounter.h"
#include "game/core/CoreTypes.h"

#include "engine/reflect/Registry.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkCallbacks.h"
#include "game/core/vg_NetworkGame.h"
#include "game/core/vg_PrefsLoader.h"
#include "game/core/vg_UpdateManager.h"

namespace orva::game {

namespace {
using reflect::Register;

void RegisterRecords() {
    Register<GameTeamInfo>("GameTeamInfo")
        .field("UserName", &GameTeamInfo::UserName)
        .field("m_Role", &GameTeamInfo::m_Role)
        .field("Password", &GameTeamInfo::Password)
        .field("m_Color", &GameTeamInfo::m_Color);
    Register<ScoreRewards>("ScoreRewards")
        .field("ScorePerKill", &ScoreRewards::ScorePerKill)
        .field("ScorePerHeadShot", &ScoreRewards::ScorePerHeadShot)
        .field("ScoreForWinMatch", &ScoreRewards::ScoreForWinMatch)
        .field("ScorePerTimePlayed", &ScoreRewards::ScorePerTimePlayed);
    Register<VirtualCoin>("VirtualCoin")
        .field("InitialCoins", &VirtualCoin::InitialCoins)
        .field("CoinScoreValue", &VirtualCoin::CoinScoreValue);
    Register<SceneInfo>("SceneInfo")
        .field("ShowName", &SceneInfo::ShowName)
        .field("m_Scene", &SceneInfo::m_Scene)
        .field("RealSceneName", &SceneInfo::RealSceneName)
        .field("Preview", &SceneInfo::Preview);
    Register<DefaultSettingsData>("DefaultSettingsData")
        .field("DefaultSensitivity", &DefaultSettingsData::DefaultSensitivity)
        .field("DefaultSensitivityAim", &DefaultSettingsData::DefaultSensitivityAim)
        .field("DefaultQualityLevel", &DefaultSettingsData::DefaultQualityLevel)
        .field("DefaultAnisoTropic", &DefaultSettingsData::DefaultAnisoTropic)
        .field("DefaultVolume", &DefaultSettingsData::DefaultVolume)
        .field("DefaultWeaponFoV", &DefaultSettingsData::DefaultWeaponFoV)
        .field("DefaultShowFrameRate", &DefaultSettingsData::DefaultShowFrameRate)
        .field("DefaultMotionBlur", &DefaultSettingsData::DefaultMotionBlur);
    Register<GameModesEnabled>("GameModesEnabled")
        .field("ModeName", &GameModesEnabled::ModeName)
        .field("m_GameMode", &GameModesEnabled::m_GameMode)
        .field("isEnabled", &GameModesEnabled::isEnabled);
    Register<vg_GunInfo>("vg_GunInfo")
        .field("Name", &vg_GunInfo::Name)
        .field("Type", &vg_GunInfo::Type)
        .field("Damage", &vg_GunInfo::Damage)
        .field("FireRate", &vg_GunInfo::FireRate)
        .field("ReloadTime", &vg_GunInfo::ReloadTime)
        .field("Range", &vg_GunInfo::Range)
        .field("Accuracy", &vg_GunInfo::Accuracy)
        .field("Weight", &vg_GunInfo::Weight)
        .field("Price", &vg_GunInfo::Price)
        .field("PickUpTemplate", &vg_GunInfo::PickUpTemplate)
        .field("GunIcon", &vg_GunInfo::GunIcon);
}

void RegisterGameData() {
    using G = vg_GameData;
    Register<G>("vg_GameData")
        .base<engine::DataAsset>()
        .field("UseLobbyChat", &G::UseLobbyChat)
        .field("UseVoiceChat", &G::UseVoiceChat)
        .field("BulletTracer", &G::BulletTracer)
        .field("DropGunOnDeath", &G::DropGunOnDeath)
        .field("SelfGrenadeDamage", &G::SelfGrenadeDamage)
        .field("CanFireWhileRunning", &G::CanFireWhileRunning)
        .field("HealthRegeneration", &G::HealthRegeneration)
        .field("ShowTeamMateHealthBar", &G::ShowTeamMateHealthBar)
        .field("CanChangeTeam", &G::CanChangeTeam)
        .field("KillCamFollowEnemys", &G::KillCamFollowEnemys)
        .field("ShowBlood", &G::ShowBlood)
        .field("DetectAFK", &G::DetectAFK)
        .field("MasterCanKickPlayers", &G::MasterCanKickPlayers)
        .field("ArriveKitsCauseDamage", &G::ArriveKitsCauseDamage)
        .field("CalculateNetworkFootSteps", &G::CalculateNetworkFootSteps)
        .field("Lock60FPS", &G::Lock60FPS)
        .field("ShowNetworkStats", &G::ShowNetworkStats)
        .field("RememberPlayerName", &G::RememberPlayerName)
        .field("ShowWeaponLoadout", &G::ShowWeaponLoadout)
        .field("AutoWeaponFire", &G::AutoWeaponFire)
        .field("AmmoType", &G::AmmoType)
        .field("ScoreReward", &G::ScoreReward)
        .field("VirtualCoins", &G::VirtualCoins)
        .field("GameVersion", &G::GameVersion)
        .field("AFKTimeLimit", &G::AFKTimeLimit)
        .field("PlayerRespawnTime", &G::PlayerRespawnTime)
        .field("MaxChangeTeamTimes", &G::MaxChangeTeamTimes)
        .field("MainMenuScene", &G::MainMenuScene)
        .field("OnDisconnectScene", &G::OnDisconnectScene)
        .field("AllScenes", &G::AllScenes)
        .field("AllWeapons", &G::AllWeapons)
        .field("DefaultSettings", &G::DefaultSettings)
        .field("m_GameModesAvailables", &G::m_GameModesAvailables)
        .field("Team1Name", &G::Team1Name)
        .field("Team1Color", &G::Team1Color)
        .field("Team2Name", &G::Team2Name)
        .field("Team2Color", &G::Team2Color)
        .field("Player1", &G::Player1)
        .field("Player2", &G::Player2)
        .field("BotTeam1", &G::BotTeam1)
        .field("BotTeam2", &G::BotTeam2)
        .field("GameTeam", &G::GameTeam);
}

void RegisterComponents() {
    Register<vg_NetworkHelper>("vg_NetworkHelper").base<engine::Component>();
    Register<vg_GameComponent>("vg_GameComponent").base<vg_NetworkHelper>();
    Register<vg_UpdateManager>("vg_UpdateManager")
        .base<engine::Component>()
        .field("SlowUpdateTime", &vg_UpdateManager::SlowUpdateTime);
    Register<vg_PrefsLoader>("vg_PrefsLoader")
        .base<engine::Component>()
        .field("PrefsKey", &vg_PrefsLoader::PrefsKey)
        .field("m_Type", &vg_PrefsLoader::m_Type)
        .field("DefaultBool", &vg_PrefsLoader::DefaultBool)
        .method("Set", &vg_PrefsLoader::Set);
    RegisterNetworkCallbacksType();
    RegisterNetworkGameType();
    vg_FrameRateCounter::Bind();
}
}  // namespace

void RegisterCoreTypes() {
    static const bool once = [] {
        RegisterEnumTypes();
        RegisterRecords();
        RegisterGameData();
        RegisterComponents();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
