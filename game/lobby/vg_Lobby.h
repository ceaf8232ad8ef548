// vg_Lobby.h -- the lobby scene's controller: player name, connection and regions, room list,
// room creation, joining and auto-match, the user settings, and the move to the game scene.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/core/Vector2.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkHelper.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine {
class AudioSource;
}

namespace orva::engine::ui {
class Text;
class Image;
class InputField;
class Slider;
class Dropdown;
class Toggle;
class Button;
class CanvasGroup;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_DataBase;
class vg_RoomInfo;

class vg_Lobby : public vg_NetworkHelper,
                 public net::ConnectionCallbacks,
                 public net::LobbyCallbacks,
                 public net::MatchmakingCallbacks {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;
    using GO = H<engine::GameObject>;

    // ---- names and room form (the scene may override the configurable ones) ----
    std::string playerName;
    std::string hostName;
    int MainMenuWindow = 2;
    std::string RoomNamePrefix = "VendrelRoom {0}";
    std::string PlayerNamePrefix = "Guest {0}";
    SeverRegionCode DefaultServer = SeverRegionCode::usw;
    bool ShowNetworkStatistics = false;
    std::vector<int> maxPlayers{6, 2, 4, 8};
    int players = 0;
    std::vector<int> RoomTime{600, 300, 900, 1200};  // seconds
    int r_Time = 0;
    std::vector<int> RoomKills{50, 100, 150, 200};
    int CurrentMaxKills = 0;
    std::vector<int> MaxPing{100, 200, 500, 1000};  // ms
    int CurrentMaxPing = 0;
    std::vector<GameModesEnabled> GameModes;  // built at start from the configuration
    int CurrentGameMode = 0;
    int CurrentScene = 0;
    bool GamePerRounds = false;
    bool AutoTeamSelection = false;
    bool FriendlyFire = false;
    // The room service's application id; empty means the service is not configured.
    std::string AppId = "orva";

    // ---- settings (loaded from the preferences at start) ----
    std::string BackgroundSound;  // music clip name; none by default
    float MaxBackgroundVolume = 0.3f;
    int m_currentQuality = 3;
    float m_volume = 1.0f;
    float EffectsVolume = 1.0f;
    float BackgroundVolume = 0.3f;
    float m_sensitive = 15;
    float AimSensitivity = 7;
    int m_WeaponFov = 0;
    int m_stropic = 0;
    bool FrameRate = false, imh = false, imv = false, MuteVoice = false, PushToTalk = false;

    // ---- run state of this scene ----
    float alpha = 2.0f;  // interface fade
    std::vector<GO> CacheRoomList;
    H<engine::Component> Chat;  // the lobby chat panel's controller, when the scene has one
    std::string CachePlayerName;
    bool hasCheckingRoom = false;
    net::RoomInfo checkingRoom;
    int PendingRegion = -1;
    bool FirstConnectionMade = false;
    bool AppQuit = false;
    H<vg_DataBase> DataBase;
    bool isSeekingMatch = false;
    bool serverchangeRequested = false;
    // Opacity keys (time, value) of the black screen's fade; linear between keys.
    std::vector<engine::Vector2> FadeCurve{{0, 0}, {1, 1}};

    // ---- widgets ----
    std::vector<GO> MenusUI;
    GO FadeImage;
    H<engine::ui::CanvasGroup> CanvasGroupRoot;
    GO LoadingScreen;
    H<engine::ui::Text> LoadingScreenText;
    H<engine::ui::CanvasGroup> BlackScreen;
    H<engine::ui::Text> PlayerNameText, PlayerCoinsText, MaxPlayerText, RoundTimeText, GameModeText,
        MaxKillsText, MaxPingText, MapNameText, PasswordLogText, NoRoomText;
    H<engine::ui::Image> MapPreviewImage, LevelIcon;
    H<engine::ui::InputField> PlayerNameField, RoomNameField, PassWordField, StaffPasswordField,
        JoinPasswordField;  // the password prompt's field
    H<engine::ui::Slider> VolumeSlider, EffectsVolumeSlider, BackgroundVolumeSlider, SensitivitySlider, AimSensitivitySlider,
        WeaponFovSlider;
    H<engine::ui::Dropdown> QualityDropdown, AnisoDropdown, ServersDropdown;
    H<engine::ui::Toggle> MuteVoiceToggle, PushToTalkToggle, InvertXToggle, InvertYToggle, FrameRateToggle,
        WithBotsToggle;
    GO EnterPasswordUI, PingKickMessageUI, AFKKickMessageUI, SeekingMatchUI, KickMessageUI, DisconnectCauseUI,
        MaxPingMessageUI;
    H<engine::ui::Text> DisconnectCauseText;
    std::vector<H<engine::ui::Button>> ClassButtons;  // one per PlayerClass
    std::vector<GO> OptionsWindows;
    GO RoundsRow;  // the round-count row of the room form
    GO RoomListPanel;
    GO RoomInfoTemplate;
    GO NetworkGameTemplate;
    GO NetworkStatisticsUI;

    // ---- operations wired to the widgets ----
    void EnterName(const std::string& text);
    void ConfirmName();  // the name window's button: EnterName with the field's text
    void EnterPassword(const std::string& text);
    void ConfirmStaffPassword();
    void ClosePassField();
    void AutoMatch();
    void CreateRoom();
    void CheckRoomPassword(const net::RoomInfo& room);
    void OnEnterPassworld(const std::string& pass);
    void ConfirmRoomPassword();
    void ChangeWindow(int id) { ChangeWindow(id, -1); }
    void ChangeWindow(int id, int id2);
    void ChangeOptionsWindow(int id);
    void OnChangeClass(int Class);
    void ChangeMaxPlayer(bool plus);
    void ChangeRoundTime(bool plus);
    void ChangeMaxKills(bool plus);
    void ChangeGameMode(bool plus);
    void ChangeMap(bool plus);
    void ChangeMaxPing(bool fowr);
    void ChangeAutoTeamSelection(bool v) { AutoTeamSelection = v; }
    void ChangeFriendlyFire(bool v) { FriendlyFire = v; }
    void ChangeGamePerRound(bool v) { GamePerRounds = v; }
    void ChangeRoomName(const std::string& name) { hostName = name; }
    void ChangeVolume(float v) { m_volume = v; }
    // Heard at once: the effects group's volume under the master volume.
    void ChangeEffectsVolume(float v);
    void ChangeSensitivity(float v) { m_sensitive = v; }
    void ChangeAimSensitivity(float v) { AimSensitivity = v; }
    void ChangeWeaponFov(float v) { m_WeaponFov = static_cast<int>(v); }
    void OnChangeFrameRate(bool v) { FrameRate = v; }
    void OnChangeIMV(bool v) { imv = v; }
    void OnChangeIMH(bool v) { imh = v; }
    void OnChangeMuteVoice(bool v) { MuteVoice = v; }
    void OnChangePushToTalk(bool v) { PushToTalk = v; }
    void OnBackgroundVolume(float v);
    void OnChangeQuality(int id);
    void OnChangeAniso(int id);
    void Save();
    void ResetSettings();
    void ChangeServerCloud(int id);
    void CloseKickMessage();
    void QuitGame(bool b);
    void LoadLocalLevel(const std::string& level);
    void UpdateCoinsText();
    // Joins a listed room by name after the entry's checks (vg_RoomInfo and the password prompt).
    // A private room needs its password: the relay refuses the join without it.
    void JoinListedRoom(const std::string& roomName, const std::string& password = {});

    // ---- lobby steps ----
    void GetPlayerName();
    void GoToMainMenu();
    void ConnectNetwork();
    void ServerList(const std::vector<net::RoomInfo>& roomList);
    void SetUpUI();
    void LoadSettings();
    void ShowFade();
    // Region drop-down index <-> SeverRegionCode (the drop-down leaves out `none`).
    static SeverRegionCode RegionOfIndex(int index);
    static int IndexOfRegion(SeverRegionCode code);
    // The current ping of this client in milliseconds.
    int CurrentPing() const;
    // The room client of this world; nullptr when the world has none.
    net::RoomClient* Client() const;
    // The room names the lobby has created or is creating, for reports.
    const std::string& lastCreatedRoom() const { return lastCreatedRoom_; }
    bool quitRequested() const { return quitRequested_; }

    static vg_Lobby* Instance();

    // ---- lifecycle and service callbacks ----
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void onConnected() override;
    void onDisconnected(net::ErrorCode code, const std::string& reason) override;
    void onJoinedLobby() override;
    void onRoomListUpdate(const std::vector<net::RoomInfo>& changed) override;
    void onJoinedRoom() override;
    void onJoinRandomFailed(net::ErrorCode code, const std::string& reason) override;
    void onLeftRoom() override;
    void onCreateRoomFailed(net::ErrorCode code, const std::string& reason) override;
    void onJoinRoomFailed(net::ErrorCode code, const std::string& reason) override;

  private:
    engine::Task StartUp();
    engine::Task SeekMatch();
    engine::Task MoveToGameScene();
    engine::Task LoadingFor(float seconds);
    engine::Task InterfaceFade(float target);
    engine::Task DisconnectLater(float seconds);
    engine::Task ConnectToBestRegion();
    engine::Task MusicFade(bool up);
    void StartMusicFade(bool up);
    void ShowLoading(std::string_view text, float autoHideSeconds);
    void FadeIn(float target = 2.0f);
    void ShowConnectFailure(const std::string& region);
    void ShowRegion(const std::string& region);
    void BuildGameModes();
    void CreateAutoMatchRoom();
    net::RoomOptions MakeRoomOptions(int maxPlayerCount, bool publishUserIds) const;
    void SetWindow(size_t index, bool on);
    void Show(const GO& go, bool on);
    void SetText(const H<engine::ui::Text>& t, const std::string& s);
    void RefreshForm();
    float EvaluateFade(float t) const;
    void ChatConnect();
    void ChatDisconnect();
    bool ChatConnected();
    bool ChatLive();
    void Register();
    void Unregister();

    net::RoomClient* registered_ = nullptr;
    engine::TaskHandle interfaceFade_{};
    engine::TaskHandle loading_{};
    engine::TaskHandle musicFade_{};
    bool measuringRegions_ = false;
    engine::Handle<engine::AudioSource> music_;
    bool loadingShown_ = false;
    bool movingToGame_ = false;
    bool leavingRoom_ = false;
    bool quitRequested_ = false;
    std::string lastCreatedRoom_;
};

}  // namespace orva::game
