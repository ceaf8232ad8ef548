// MatchTypes.cpp -- registers the match flow's components, their scene fields and named methods.
#include "game/match/vg_SettingsPanel.h"
#include "game/match/MatchTypes.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/UiTypes.h"
#include "game/core/CoreTypes.h"
#include "engine/render/Camera.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_PlayerScoreboardUI.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
using reflect::Register;

void RegisterManager() {
    Register<SceneCamera>("SceneCamera")
        .base<engine::Component>()
        .field("depth", &SceneCamera::depth)
        .field("isMain", &SceneCamera::isMain);
    Register<vg_SpawnPoint>("vg_SpawnPoint")
        .base<vg_NetworkHelper>()
        .field("m_Team", &vg_SpawnPoint::m_Team)
        .field("SpawnSpace", &vg_SpawnPoint::SpawnSpace)
        .field("Manager", &vg_SpawnPoint::Manager);
    using M = vg_GameManager;
    Register<M>("vg_GameManager")
        .base<vg_NetworkHelper>()
        .field("m_RoomCamera", &M::m_RoomCamera)
        .rpc("RPCMatchState", &M::RPCMatchState, reflect::RpcAuthority::Master)
        .rpc("RPCSyncGame", &M::RPCSyncGame, reflect::RpcAuthority::Master)
        .method("SpawnPlayerIfAlreadyInstanced", &M::SpawnPlayerIfAlreadyInstanced)
        .method("CheckPlayersInMatch", &M::CheckPlayersInMatch);
}

void RegisterRound() {
    using R = vg_RoundTime;
    Register<R>("vg_RoundTime")
        .base<vg_GameComponent>()
        .field("TimeText", &R::TimeText)
        .rpc("RpcStartTime", &R::RpcStartTime, reflect::RpcAuthority::Master)
        .method("StartTime", &R::StartTime)
        .method("Countdown", &R::Countdown)
        .method("FinishRound", &R::FinishRound);
    Register<vg_RoomSettings>("vg_RoomSettings")
        .base<vg_GameComponent>()
        .method("CheckScore", &vg_RoomSettings::CheckScore);
    using Menu = vg_RoomMenu;
    Register<Menu>("vg_RoomMenu")
        .base<vg_GameComponent>()
        .field("ScoreboardKey", &Menu::ScoreboardKey)
        .field("PauseMenuKey", &Menu::PauseMenuKey)
        .field("ChangeClassKey", &Menu::ChangeClassKey)
        .field("RotateCamera", &Menu::RotateCamera)
        .field("CameraRotationSpeed", &Menu::CameraRotationSpeed)
        .field("ButtonsClassPlay", &Menu::ButtonsClassPlay)
        .method("EnableSpawn", &Menu::EnableSpawn)
        .method("JoinTeam", &Menu::JoinTeam)
        .method("Suicide", &Menu::Suicide)
        .method("LeftOfRoom", &Menu::LeftOfRoom)
        .method("OnSpectator", &Menu::OnSpectator);
}

void RegisterHud() {
    using U = vg_UIReferences;
    Register<U>("vg_UIReferences")
        .base<vg_NetworkHelper>()
        .field("Team1Panel", &U::Team1Panel)
        .field("Team2Panel", &U::Team2Panel)
        .field("TeamFFAPanel", &U::TeamFFAPanel)
        .field("PlayerScoreboardTemplate", &U::PlayerScoreboardTemplate)
        .field("KillfeedTemplate", &U::KillfeedTemplate)
        .field("KillfeedPanel", &U::KillfeedPanel)
        .field("LocalKillTemplate", &U::LocalKillTemplate)
        .field("LocalKillPanel", &U::LocalKillPanel)
        .field("LocalKillIndividual", &U::LocalKillIndividual)
        .field("ScoreboardUI", &U::ScoreboardUI)
        .field("JoinBusttons", &U::JoinBusttons)
        .field("OptionsUI", &U::OptionsUI)
        .field("FinalUI", &U::FinalUI)
        .field("BottonMenu", &U::BottonMenu)
        .field("TopMenu", &U::TopMenu)
        .field("AutoTeamUI", &U::AutoTeamUI)
        .field("SpectatorUI", &U::SpectatorUI)
        .field("BlackScreen", &U::BlackScreen)
        .field("LeaveComfirmUI", &U::LeaveComfirmUI)
        .field("ButtonsClassPlay", &U::ButtonsClassPlay)
        .field("ScoreBoardPopUp", &U::ScoreBoardPopUp)
        .field("TDMScoreboardsRoot", &U::TDMScoreboardsRoot)
        .field("FFAScoreboardRoot", &U::FFAScoreboardRoot)
        .field("WaitingPlayersUI", &U::WaitingPlayersUI)
        .field("PlayerUI", &U::PlayerUI)
        .field("FFAJoinButton", &U::FFAJoinButton)
        .field("SuicideButton", &U::SuicideButton)
        .field("SpectatorButton", &U::SpectatorButton)
        .field("ChangeTeamButton", &U::ChangeTeamButton)
        .field("TDMJoinButton", &U::TDMJoinButton)
        .field("FinalUIText", &U::FinalUIText)
        .field("FinalCountText", &U::FinalCountText)
        .field("FinalWinnerText", &U::FinalWinnerText)
        .field("RoomNameText", &U::RoomNameText)
        .field("GameModeText", &U::GameModeText)
        .field("MaxPlayerText", &U::MaxPlayerText)
        .field("MaxKillsText", &U::MaxKillsText)
        .field("WaitingPlayersText", &U::WaitingPlayersText)
        .field("SpawnProtectionText", &U::SpawnProtectionText)
        .field("Team1NameText", &U::Team1NameText)
        .field("Team2NameText", &U::Team2NameText)
        .field("SpectatorsCountText", &U::SpectatorsCountText)
        .field("TimeText", &U::TimeText)
        .field("Team1ScoreText", &U::Team1ScoreText)
        .field("Team2ScoreText", &U::Team2ScoreText)
        .field("FFAScoreText", &U::FFAScoreText)
        .field("NotifierText", &U::NotifierText)
        .field("FinalFadeObject", &U::FinalFadeObject)
        .method("ShowMenu", &U::ShowMenu)
        .method("Resume", &U::Resume)
        .method("ShowScoreboard", &U::ShowScoreboard)
        .method("ActiveScoreboard", &U::ActiveScoreboard)
        .method("ActiveOptions", &U::ActiveOptions)
        .method("JoinTeam", &U::JoinTeam)
        .method("LeftRoom", &U::LeftRoom)
        .method("CancelLeave", &U::CancelLeave)
        .method("ChangeClass", &U::ChangeClass)
        .method("ShowJoin", &U::ShowJoin)
        .method("SetQuality", &U::SetQuality)
        .method("SetAnisotropic", &U::SetAnisotropic)
        .method("SetVolume", &U::SetVolume)
        .method("SetSensitivity", &U::SetSensitivity)
        .method("SetAimSensitivity", &U::SetAimSensitivity)
        .method("SetWeaponFov", &U::SetWeaponFov)
        .method("SetFrameRate", &U::SetFrameRate)
        .method("SetMotionBlur", &U::SetMotionBlur)
        .method("SetMuteVoice", &U::SetMuteVoice)
        .method("SetPushToTalk", &U::SetPushToTalk)
        .method("SetChromaticAberration", &U::SetChromaticAberration)
        .method("SetAntialiasing", &U::SetAntialiasing)
        .method("SetBloom", &U::SetBloom)
        .method("SetAmbientOcclusion", &U::SetAmbientOcclusion)
        .method("Suicide", &U::Suicide);
    using Row = vg_PlayerScoreboardUI;
    Register<Row>("vg_PlayerScoreboardUI")
        .base<engine::Component>()
        .field("NameText", &Row::NameText)
        .field("KillsText", &Row::KillsText)
        .field("DeathsText", &Row::DeathsText)
        .field("ScoreText", &Row::ScoreText)
        .field("KickButton", &Row::KickButton)
        .method("Kick", &Row::Kick)
        .method("OnClick", &Row::OnClick);
}
}  // namespace

void RegisterMatchTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreTypes();
    engine::ui::RegisterUiTypes();
    engine::RegisterRenderTypes();  // the maps' room camera
    RegisterManager();
    RegisterRound();
    RegisterHud();
    vg_SettingsPanel::Bind();
}

}  // namespace orva::game
