// Registration of the lobby's components for scene files and calls by name.
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"
#include "game/account/vg_DataBase.h"
#include "game/core/CoreTypes.h"
#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_NetworkStatistics.h"
#include "game/lobby/vg_RoomInfo.h"

namespace orva::game {

namespace {

void RegisterLobby() {
    using L = vg_Lobby;
    auto t = reflect::Register<L>("vg_Lobby");
    t.base<vg_NetworkHelper>();
#define F(name) t.field(#name, &L::name);
    F(MainMenuWindow)
    F(RoomNamePrefix) F(PlayerNamePrefix) F(DefaultServer) F(ShowNetworkStatistics) F(maxPlayers) F(
        players) F(RoomTime) F(r_Time) F(RoomKills) F(CurrentMaxKills) F(MaxPing) F(CurrentMaxPing)
        F(CurrentGameMode) F(CurrentScene) F(GamePerRounds) F(AutoTeamSelection) F(FriendlyFire) F(AppId) F(
            BackgroundSound) F(MaxBackgroundVolume) F(m_currentQuality) F(m_volume) F(BackgroundVolume)
            F(m_sensitive) F(AimSensitivity) F(m_WeaponFov) F(m_stropic) F(FrameRate) F(imh) F(imv) F(
                MuteVoice) F(PushToTalk) F(FadeCurve) F(Chat) F(MenusUI) F(FadeImage) F(CanvasGroupRoot)
                F(LoadingScreen) F(LoadingScreenText) F(BlackScreen) F(PlayerNameText) F(PlayerCoinsText) F(
                    MaxPlayerText) F(RoundTimeText) F(GameModeText) F(MaxKillsText) F(MaxPingText)
                    F(MapNameText) F(PasswordLogText) F(NoRoomText) F(MapPreviewImage) F(LevelIcon) F(
                        PlayerNameField) F(RoomNameField) F(PassWordField) F(StaffPasswordField)
                        F(JoinPasswordField) F(VolumeSlider) F(BackgroundVolumeSlider) F(SensitivitySlider) F(
                            AimSensitivitySlider) F(WeaponFovSlider) F(QualityDropdown) F(AnisoDropdown)
                            F(ServersDropdown) F(MuteVoiceToggle) F(PushToTalkToggle) F(InvertXToggle) F(
                                InvertYToggle) F(FrameRateToggle) F(WithBotsToggle) F(EnterPasswordUI)
                                F(PingKickMessageUI) F(AFKKickMessageUI) F(SeekingMatchUI) F(KickMessageUI) F(
                                    DisconnectCauseUI) F(MaxPingMessageUI) F(DisconnectCauseText)
                                    F(ClassButtons) F(OptionsWindows) F(RoundsRow) F(RoomListPanel) F(
                                        RoomInfoTemplate) F(NetworkGameTemplate) F(NetworkStatisticsUI)
#undef F
#define M(name) t.method(#name, &L::name);
                                        M(EnterName) M(ConfirmName) M(EnterPassword) M(
                                            ConfirmStaffPassword) M(ClosePassField)
                                            M(AutoMatch) M(CreateRoom) M(OnEnterPassworld) M(
                                                ConfirmRoomPassword) M(ChangeOptionsWindow) M(OnChangeClass)
                                                M(ChangeMaxPlayer) M(ChangeRoundTime) M(ChangeMaxKills) M(
                                                    ChangeGameMode) M(ChangeMap) M(ChangeMaxPing)
                                                    M(ChangeAutoTeamSelection) M(ChangeFriendlyFire) M(
                                                        ChangeGamePerRound) M(ChangeRoomName) M(ChangeVolume)
                                                        M(ChangeSensitivity) M(ChangeAimSensitivity) M(
                                                            ChangeWeaponFov) M(OnChangeFrameRate)
                                                            M(OnChangeIMV) M(OnChangeIMH) M(OnChangeMuteVoice)
                                                                M(OnChangePushToTalk) M(OnBackgroundVolume) M(
                                                                    OnChangeQuality) M(OnChangeAniso) M(Save)
                                                                    M(ResetSettings) M(ChangeServerCloud)
                                                                        M(CloseKickMessage) M(QuitGame) M(
                                                                            LoadLocalLevel) M(UpdateCoinsText)
                                                                            M(GoToMainMenu) M(ConnectNetwork)
#undef M
                                                                                t.method(
                                                                                    "ChangeWindow",
                                                                                    static_cast<void (L::*)(
                                                                                        int)>(
                                                                                        &L::ChangeWindow));
    t.method("ChangeWindows", static_cast<void (L::*)(int, int)>(&L::ChangeWindow));
}

void RegisterRoomInfo() {
    using R = vg_RoomInfo;
    reflect::Register<R>("vg_RoomInfo")
        .base<engine::Component>()
        .field("RoomNameText", &R::RoomNameText)
        .field("MapNameText", &R::MapNameText)
        .field("PlayersText", &R::PlayersText)
        .field("GameModeText", &R::GameModeText)
        .field("PingText", &R::PingText)
        .field("MaxKillText", &R::MaxKillText)
        .field("JoinButton", &R::JoinButton)
        .field("FullText", &R::FullText)
        .field("PrivateUI", &R::PrivateUI)
        .method("JoinRoom", &R::JoinRoom);
}

void RegisterStatistics() {
    using S = vg_NetworkStatistics;
    reflect::Register<S>("vg_NetworkStatistics")
        .base<engine::Component>()
        .field("RandomTime", &S::RandomTime)
        .field("UpdateEach", &S::UpdateEach)
        .field("RootUI", &S::RootUI)
        .field("RoomsText", &S::RoomsText)
        .field("PlayersText", &S::PlayersText)
        .field("PlayersPlayingText", &S::PlayersPlayingText)
        .field("PlayersInLobbyText", &S::PlayersInLobbyText)
        .field("PingText", &S::PingText)
        .field("PingImage", &S::PingImage);
}

}  // namespace

void RegisterLobbyTypes() {
    static const bool once = [] {
        RegisterCoreTypes();
        engine::ui::RegisterUiTypes();
        RegisterDataBaseTypes();
        RegisterLobby();
        RegisterRoomInfo();
        RegisterStatistics();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
