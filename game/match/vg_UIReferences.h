// vg_UIReferences.h -- the in-room HUD hub: panels and texts of the HUD and menu, the scoreboard, the final
// panel and countdowns, notices, the settings panel and the screen fades.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/match/vg_PlayerScoreboardUI.h"

namespace orva::game {

class vg_RoomMenu;
class vg_LocalKillUI;
struct KillFeed;
struct LocalKillInfo;
enum class LocalKillDisplay : int32_t;

enum class RoomMenuState : int32_t { Scoreboard = 0, Options = 1, Full = 2, Hidde = 3, Init = 4 };

class vg_UIReferences : public vg_NetworkHelper,
                        public net::InRoomCallbacks,
                        public net::MatchmakingCallbacks {
  public:
    static void Bind();
    static vg_UIReferences* Instance();

    // ---- designer references (any may be missing; the state below is kept regardless) ----
    engine::Handle<engine::Transform> Team1Panel, Team2Panel, TeamFFAPanel;
    engine::Handle<engine::GameObject> PlayerScoreboardTemplate;
    engine::Handle<engine::GameObject> ScoreboardUI, JoinBusttons, OptionsUI, FinalUI, BottonMenu, TopMenu,
        AutoTeamUI, SpectatorUI, BlackScreen, LeaveComfirmUI, ButtonsClassPlay, ScoreBoardPopUp,
        TDMScoreboardsRoot, FFAScoreboardRoot, WaitingPlayersUI, PlayerUI;
    engine::Handle<engine::GameObject> FFAJoinButton, SuicideButton, SpectatorButton, ChangeTeamButton;
    std::vector<engine::Handle<engine::GameObject>> TDMJoinButton;
    engine::Handle<engine::ui::Text> SpawnProtectionText, FinalUIText, FinalCountText, FinalWinnerText,
        RoomNameText, GameModeText, MaxPlayerText, MaxKillsText, WaitingPlayersText, RespawnCountText,
        Team1NameText, Team2NameText, SpectatorsCountText, TimeText, Team1ScoreText, Team2ScoreText,
        FFAScoreText, NotifierText;
    engine::Handle<engine::GameObject> FinalFadeObject;
    // Kill feed lines and the local kill notices (the match features' widgets).
    engine::Handle<engine::GameObject> KillfeedTemplate, LocalKillTemplate, LocalKillIndividual;
    engine::Handle<engine::Transform> KillfeedPanel, LocalKillPanel;
    // In-room chat: the input object and the text that shows the kept lines.
    engine::Handle<engine::GameObject> ChatInputField;
    engine::Handle<engine::ui::Text> ChatText;
    // The kill camera's panel (its component is reached by name: it lives with the match features) and the
    // in-room menu that spectator mode switches.
    engine::Handle<engine::Component> KillCamUI;
    engine::Handle<vg_RoomMenu> RoomMenu;
    // Idle and ping warnings.
    engine::Handle<engine::ui::Text> AFKText;
    engine::Handle<engine::GameObject> PingUI;
    int MaxRoomPing = 2000;  // ms: the room's "MaxPing" when the HUD is created in a room
    bool startKickingByPing = false;
    // Every 5 s: a ping at or above the room's limit warns and, unless it drops again, removes the player 11 s
    // after the first such check.
    void StartPingWatch();
    void CheckPing();
    void PingKick();

    // ---- own state; lifetime: the scene, inTeam and the final panel per round ----
    RoomMenuState State = RoomMenuState::Init;
    std::vector<engine::Handle<vg_PlayerScoreboardUI>> cachePlayerScoreboard;
    bool inTeam = false;
    int ChangeTeamTimes = 0;
    bool botsScoreInstance = false;
    int PlayerPopUp = 0;  // actor number of the player selected on the scoreboard
    float FinalFadeAlpha = 0;
    int SpectatorCount = 0;
    std::vector<std::string> LeftNotices;
    // The bot manager's records, when bots play (filled by it).
    const std::vector<BotScoreRecord>* BotRecords = nullptr;

    // ---- panels ----
    void ShowMenu(bool active);
    void Resume();
    void ShowScoreboard(bool active);
    void ActiveScoreboard();
    void ActiveOptions();
    void JoinTeam(int id);
    void AutoTeam(bool v);
    void LeftRoom(bool quit);
    void CancelLeave();
    void ChangeClass(int m_class);
    // The change-team button: the join buttons again.
    void ShowJoin();
    void Suicide();
    void SetupPanels();
    bool isMenuOpen() const { return State != RoomMenuState::Hidde; }

    // ---- round end ----
    void SetFinalText(RoundStyle style, const std::string& winner);
    void SetCountDown(int count);
    void ResetRound();
    void SetWaitingPlayersText(const std::string& text, bool show);
    void OnSpawnCount(int count);
    void OnKillCam(bool active, const std::string& killer, int gunID);
    void SpectatorMode(bool active);
    void AddLeftNotifier(const std::string& text);
    void OpenScoreboardPopUp(bool active, int actorNumber);
    void RemoveUIBot(const std::string& Name);
    void FinalFade(bool fadein, bool goToLobby, float delay);
    void SetTimeText(const std::string& text);
    void SetTeamScores(int team1, int team2);
    void SetFFALeaderText(const std::string& text);

    // ---- kill feed (defined with the kill feed, game/match_features) ----
    // A new line on top of the feed.
    void SetKillFeed(const KillFeed& feed);
    // The notice for one local kill; returns the Individual display's widget (none for Multiple or without
    // one).
    vg_LocalKillUI* SetLocalKillFeed(const LocalKillInfo& info, LocalKillDisplay display);

    // ---- in-room chat (defined with the chat, game/match_features) ----
    // The chat panel's send control: sends the field's text, then empties it.
    void SetChat(engine::ui::InputField* field);

    // ---- settings panel: each change applies at once and is stored under its preference key ----
    int QualityLevel = 3;
    bool AnisotropicFiltering = true;
    float MasterVolume = 1;
    bool ShowFrameRate = false;
    bool MuteVoiceChat = false, PushToTalk = false;
    bool ChrAberration = false, Antialiasing = false, Bloom = false, ssao = false, useMotionBlur = false;
    void SetQuality(int level);
    void SetAnisotropic(int value);  // 0 off, 1 on, anything else forced on
    void SetVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetSensitivity(float value);
    void SetAimSensitivity(float value);
    void SetWeaponFov(float value);
    void SetFrameRate(bool show);
    void SetMotionBlur(bool on);
    void SetMuteVoice(bool mute);
    void SetPushToTalk(bool on);
    void SetChromaticAberration(bool on);
    void SetAntialiasing(bool on);
    void SetBloom(bool on);
    void SetAmbientOcclusion(bool on);

    // ---- scoreboard ----
    // MaxPlayerText: the fighters now in each team ("2 VS 1"), or how many in free-for-all.
    void ShowLineUp();
    void UpdateScoreboard();
    // Rows of a panel, top to bottom.
    std::vector<vg_PlayerScoreboardUI*> RowsOf(engine::Transform* panel) const;
    engine::Transform* PanelFor(Team team) const;

    // ---- what the HUD currently shows (read by tests and the headless front end) ----
    std::string WaitingText;
    bool WaitingShown = false;
    bool FinalShown = false;
    std::string FinalLabel, FinalWinnerLine, SpawnProtectionLabel, TimeLabel, RespawnCountLabel;
    int CountDownValue = 0;
    bool ScoreboardShown = false, OptionsShown = false, JoinShown = false, AutoTeamShown = false,
         LeaveConfirmShown = false, BlackScreenShown = false, SuicideShown = false, ClassButtonsShown = false,
         MenuPanelsShown = false, ChangeTeamShown = false, PlayerHudShown = false, KillCamShown = false,
         SpectatorShown = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void onPlayerLeftRoom(const net::Player& p) override;
    void onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) override;
    void onRoomPropertiesUpdate(const net::ValueTable& changed) override;
    void onLeftRoom() override;

  private:
    void SortRows(engine::Transform* panel, Team team);
    vg_PlayerScoreboardUI* CreateRow(engine::Transform* panel);
    vg_PlayerScoreboardUI* FindRow(const std::string& name) const;
    void SetFadeAlpha(float alpha);
    void RaiseEffects();
    engine::Task FadeTask(bool fadein, bool goToLobby, float delay);
    engine::Task NoticeTask(std::string text);
    engine::Task RefreshTask();
    engine::Task RespawnCountTask();

    bool ready_ = false;
    GameMode mode_ = GameMode::FFA;
    engine::TaskHandle refresh_, fade_;
    EventToken spawnToken_, deathToken_, roundEndToken_;
    net::RoomClient* client_ = nullptr;
};

// Shows or hides an optional panel.
void SetShown(const engine::Handle<engine::GameObject>& panel, bool shown);
// Writes an optional text.
void SetLabel(const engine::Handle<engine::ui::Text>& text, const std::string& value);

}  // namespace orva::game
