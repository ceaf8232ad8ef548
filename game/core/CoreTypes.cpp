// CoreTypes.cpp -- game/core's list of reflected types: enums, configuration records, components.
#include "game/core/CoreTypes.h"

#include "engine/reflect/Registry.h"
#include "game/core/Enums.h"
#include "game/core/vg_FrameRateCounter.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkCallbacks.h"
#include "game/core/vg_NetworkGame.h"
#include "game/core/vg_PrefsLoader.h"
#include "game/core/vg_UpdateManager.h"

namespace orva::game {

namespace {
using reflect::Register;

// Ties each field's text name to its member pointer. Renaming a member breaks the pointer at
// compile time, but the text stays as it was, so the registered name can be kept. A new member
// without a line here still compiles and is simply unknown to the registry.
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
    // Here, as in the other records, the registered names repeat the member spelling exactly,
    // prefixes such as m_ included.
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
    // GunIcon is the sprite that the weapon switcher shows for a gun ID.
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

}  // namespace

// Fills the registry in three steps: enums, then plain records, then the Bind function of each
// component class. A new core component needs its own Bind call in this list.
void RegisterCoreTypes() {
    // The initializer of a function-local static runs once, even with concurrent first callers,
    // and later calls skip the lambda. If something in it throws, the static stays uninitialized
    // and the next call runs the whole list again. Nothing called from here may call
    // RegisterCoreTypes, since re-entering the initialization is undefined behaviour.
    static const bool once = [] {
        // Has a once guard of its own, so a program that registered the enums earlier does not add
        // their values twice.
        RegisterEnumTypes();
        RegisterRecords();
        vg_GameData::Bind();
        vg_NetworkHelper::Bind();
        vg_GameComponent::Bind();
        vg_UpdateManager::Bind();
        vg_PrefsLoader::Bind();
        vg_NetworkCallbacks::Bind();
        vg_NetworkGame::Bind();
        vg_FrameRateCounter::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
