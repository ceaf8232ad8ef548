// vg_UIReferences.cpp -- in-room HUD: look-up, lifecycle and panel switching. The round end, the
// settings and the scoreboard have files of their own.
#include "game/match/vg_UIReferences.h"

#include <algorithm>
#include <cctype>

#include "engine/assets/Assets.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "net/AsciiCase.h"

namespace orva::game {

using net::AsciiUpper;

namespace {
// Held in the World's static storage instead of a C++ static, so each World has its own HUD
// instance.
struct UIReferencesStatics {
    engine::Handle<vg_UIReferences> instance;
};
constexpr float kRefreshSeconds = 1;
}  // namespace

// Panels and labels are optional: an empty handle is skipped here and in SetLabel, so callers need
// no checks of their own.
void SetShown(const engine::Handle<engine::GameObject>& panel, bool shown) {
    if (panel) panel->SetActive(shown);
}

void SetLabel(const engine::Handle<engine::ui::Text>& text, const std::string& value) {
    if (text) text->setText(value);
}

// Awake normally fills the handle; the search covers calls made before that and runs again
// whenever the handle is empty. The result is null when the world holds no HUD, so callers have to
// check it.
vg_UIReferences* vg_UIReferences::Instance() {
    auto& s = engine::World::Current()->Static<UIReferencesStatics>();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_UIReferences>();
    return s.instance.get();
}

// ---- lifecycle ----

void vg_UIReferences::Awake() {
    // Set before the room check, so the HUD can be found even when there is no room. In that case
    // ready_ stays false and OnEnable does nothing beyond storing the client.
    engine::World::Current()->Static<UIReferencesStatics>().instance = this;
    if (!isRoomReady()) return;
    ready_ = true;
    // Rows need a parent even in a HUD without artwork.
    auto holder = [&](engine::Handle<engine::Transform>& panel, const char* name) {
        // Only a panel left unassigned gets a new object, made as a child of this HUD.
        if (!panel) panel = world().CreateGameObject(name, transform())->transform();
    };
    holder(Team1Panel, "Team1Panel");
    holder(Team2Panel, "Team2Panel");
    holder(TeamFFAPanel, "TeamFFAPanel");
    net::RoomClient* c = network();
    const net::RoomState* room = c->room();
    SetLabel(RoomNameText, AsciiUpper(room->name));
    // The mode is cached in mode_ before ShowLineUp runs, because that method picks its text by
    // it.
    GameMode mode = mode_ = GetGameMode();
    SetLabel(GameModeText, AsciiUpper(PlayerProperties::GetName(mode)));
    ShowLineUp();
    StartPingWatch();
}

// Who is fighting now: the room's maximum read as a line-up ("3 VS 3" in a one-on-one) misled players.
void vg_UIReferences::ShowLineUp() {
    // Counts players by their team property and bots by their record. Two Delta players, one Recon
    // player and one Recon bot give "2 VS 2".
    net::RoomClient* c = network();
    if (!c || !c->room()) return;
    int delta = 0, recon = 0;
    for (const auto& [actor, p] : c->room()->players) {
        const Team team = PlayerProperties::GetPlayerTeam(p);
        delta += team == Team::Delta, recon += team == Team::Recon;
    }
    // The head count for free-for-all starts with the players on either team; bots and players of
    // Team::All are added below.
    int fighters = delta + recon;
    // The bot list is a pointer and may be null, in which case only players are counted.
    if (BotRecords)
        for (const BotScoreRecord& b : *BotRecords) {
            delta += b.m_Team == Team::Delta, recon += b.m_Team == Team::Recon;
            ++fighters;
        }
    // Players whose team is none of Delta, Recon and All are left out. Three players of Team::All
    // and two bots read "5 PLAYERS"; a single fighter reads "1 PLAYER".
    if (mode_ == GameMode::FFA) {
        for (const auto& [actor, p] : c->room()->players)
            fighters += PlayerProperties::GetPlayerTeam(p) == Team::All;
        SetLabel(MaxPlayerText, Format(fighters == 1 ? "{0} PLAYER" : "{0} PLAYERS", fighters));
    } else {
        SetLabel(MaxPlayerText, Format("{0} VS {1}", delta, recon));
    }
}

void vg_UIReferences::OnEnable() {
    // Remembered so that OnDisable unregisters from the very client used here, whatever network()
    // returns by then.
    client_ = network();
    // Without a room or a client there are no callbacks, no refresh task and no event handlers.
    if (!ready_ || !client_) return;
    client_->addCallbackTarget(this);
    refresh_ = StartTask(RefreshTask());
    SetupPanels();
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] { KillCamShown = false; });
    deathToken_ = vg_EventHandler::OnLocalPlayerDeath().Add([] {});
    // The final scoreboard must be readable, so a fade still in progress is stopped before the
    // alpha is cleared; left running, it could darken the screen again.
    roundEndToken_ = vg_EventHandler::OnRoundEnd().Add([this] {
        ShowScoreboard(true);
        if (IsTaskRunning(fade_)) StopTask(fade_);
        SetFadeAlpha(0);
    });
}

// The spawn and round-end handlers capture this, so they must be removed before the HUD goes away.
// Each token is the one its Add returned in OnEnable.
void vg_UIReferences::OnDisable() {
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    vg_EventHandler::OnLocalPlayerDeath().Remove(&deathToken_);
    vg_EventHandler::OnRoundEnd().Remove(&roundEndToken_);
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

// Waits before the first update because the code that starts the task also fills the scoreboard at
// once. The loop has no end of its own: it runs until StopTask is called on refresh_.
engine::Task vg_UIReferences::RefreshTask() {
    co_await engine::WaitForSeconds(kRefreshSeconds);
    for (;;) {
        UpdateScoreboard();
        co_await engine::WaitForSeconds(kRefreshSeconds);
    }
}

void vg_UIReferences::SetupPanels() {
    // The fade from black starts at once: a full second of black after CREATE read as a hang.
    FinalFade(false, false, 0);
    ShowScoreboard(true);
    // Each Shown flag is set beside its panel because SetShown does nothing for an empty handle;
    // the flags hold the state even when a panel is unassigned.
    OptionsShown = false;
    SetShown(OptionsUI, false);
    SetShown(SpectatorUI, false);
    BlackScreenShown = false;
    SetShown(BlackScreen, false);
    ChangeTeamShown = false;
    SetShown(ChangeTeamButton, false);
    SetShown(ScoreBoardPopUp, false);
    bool ffa = GetGameMode() == GameMode::FFA;
    // The join choice is offered only to a player without a team, so enabling the HUD again after
    // joining does not bring it back. Free-for-all has a single join button and its own
    // scoreboard; the other modes show the team buttons and the team boards.
    if (!inTeam) {
        for (auto& b : TDMJoinButton) SetShown(b, !ffa);
        SetShown(FFAJoinButton, ffa);
        SetShown(TDMScoreboardsRoot, !ffa);
        SetShown(FFAScoreboardRoot, ffa);
        JoinShown = true;
        SetShown(JoinBusttons, true);
    }
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    // Suicide and class buttons are opposites: the first needs a player in the game, the second is
    // for one who is not. Without a room menu the player counts as not playing.
    bool playing = menu && menu->isPlaying;
    SuicideShown = playing;
    SetShown(SuicideButton, playing);
    ClassButtonsShown = !playing;
    SetShown(ButtonsClassPlay, !playing);
    if (!playing) SetShown(TopMenu, false);
    vg_GameData* data = vg_GameData::Instance();
    SetLabel(Team1NameText, AsciiUpper(data ? data->Team1Name : "Delta"));
    SetLabel(Team2NameText, AsciiUpper(data ? data->Team2Name : "Recon"));
    net::RoomClient* c = network();
    // Stays 0, shown as "0 KILLS", when there is no room, the property is absent or it does not
    // hold an int32.
    int maxKills = 0;
    if (c && c->room())
        if (auto it = c->room()->customProperties.find(std::string(PropertiesKeys::RoomMaxKills));
            it != c->room()->customProperties.end())
            if (auto* i = it->second.tryGet<int32_t>()) maxKills = *i;
    SetLabel(MaxKillsText, Format("{0} KILLS", maxKills));
}

// ---- panels ----

void vg_UIReferences::ShowMenu(bool active) {
    // Opens or closes the menu as a whole. Both ways end with a definite State and with the
    // refresh task either restarted or stopped, so other methods that close the menu call this
    // one.
    MenuPanelsShown = active;
    // The kill feed lies over the menu's panels: its lines keep their time but stay unseen while it is open.
    if (KillfeedPanel) {
        auto* group = KillfeedPanel->gameObject()->GetComponent<engine::ui::CanvasGroup>();
        // The group is added on the first call if the panel has none; later calls find it and only
        // change the alpha.
        if (!group) group = KillfeedPanel->gameObject()->AddComponent<engine::ui::CanvasGroup>();
        group->alpha = active ? 0.0f : 1.0f;
    }
    ScoreboardShown = active;
    SetShown(ScoreboardUI, active);
    SetShown(BottonMenu, active);
    SetShown(TopMenu, active);
    // The join buttons are hidden on opening as well as on closing; ShowJoin is what brings them
    // back.
    JoinShown = false;
    SetShown(JoinBusttons, false);
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    // Needs an open menu, an existing room menu and its consent. Closing makes the flag false
    // without asking.
    ChangeTeamShown = active && menu && menu->CanShowChangeTeam(true);
    SetShown(ChangeTeamButton, ChangeTeamShown);
    if (!active) {
        OptionsShown = false;
        SetShown(OptionsUI, false);
        SetShown(ScoreBoardPopUp, false);
        // The regular scoreboard update stops with the menu, since there is nothing left on screen
        // to keep current.
        if (IsTaskRunning(refresh_)) StopTask(refresh_);
        State = RoomMenuState::Hidde;
        return;
    }
    SuicideShown = menu && menu->isPlaying;
    SetShown(SuicideButton, SuicideShown);
    // The old task is stopped first so that two loops never run side by side. The direct update
    // covers the second that the new task waits before its first one.
    if (IsTaskRunning(refresh_)) StopTask(refresh_);
    UpdateScoreboard();
    refresh_ = StartTask(RefreshTask());
    State = RoomMenuState::Full;
}

// Back to play: the cursor is captured again, and ShowMenu(false) hides the panels and stops the
// refresh task.
void vg_UIReferences::Resume() {
    vg_UtilityHelper::LockCursor(true);
    ShowMenu(false);
    State = RoomMenuState::Hidde;
    SetShown(ScoreBoardPopUp, false);
}

// Switches the board alone, without the rest of the menu. The refresh task is neither started nor
// stopped here, so showing the board updates it once directly.
void vg_UIReferences::ShowScoreboard(bool active) {
    ScoreboardShown = active;
    SetShown(ScoreboardUI, active);
    State = active ? RoomMenuState::Scoreboard : RoomMenuState::Hidde;
    if (active) UpdateScoreboard();
}

// This and ActiveOptions work as two tabs: each shows its own panel, hides the other's and records
// the choice in State. Neither touches the refresh task; the board shows the rows of its last
// update until the next one.
void vg_UIReferences::ActiveScoreboard() {
    ScoreboardShown = true;
    SetShown(ScoreboardUI, true);
    OptionsShown = false;
    SetShown(OptionsUI, false);
    State = RoomMenuState::Scoreboard;
}

void vg_UIReferences::ActiveOptions() {
    ScoreboardShown = false;
    SetShown(ScoreboardUI, false);
    OptionsShown = true;
    SetShown(OptionsUI, true);
    State = RoomMenuState::Options;
}

void vg_UIReferences::JoinTeam(int id) {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->JoinTeam(id);
    // Joined is read after the room menu has handled the request, so the counter goes by the state
    // that call leaves behind.
    if (vg_GameManager::Statics().Joined) ++ChangeTeamTimes;
    // From here on SetupPanels no longer offers the join buttons.
    inTeam = true;
    JoinShown = false;
    SetShown(JoinBusttons, false);
}

void vg_UIReferences::AutoTeam(bool v) {
    // With true, only the automatic-team panel is shown. With false, it is hidden together with
    // the menus, class and spectator buttons, and the player counts as being in a team, as after
    // JoinTeam.
    AutoTeamShown = v;
    SetShown(AutoTeamUI, v);
    if (v) return;
    JoinShown = false;
    SetShown(JoinBusttons, false);
    ScoreboardShown = false;
    SetShown(ScoreboardUI, false);
    SetShown(BottonMenu, false);
    ClassButtonsShown = false;
    SetShown(ButtonsClassPlay, false);
    SetShown(SpectatorUI, false);
    SetShown(SpectatorButton, false);
    State = RoomMenuState::Hidde;
    inTeam = true;
    // The scoreboard was hidden above, so its regular update ends too.
    if (IsTaskRunning(refresh_)) StopTask(refresh_);
}

void vg_UIReferences::LeftRoom(bool quit) {
    // Leaving takes two calls: the first, with false, opens the confirmation and frees the cursor
    // to answer it; the second, with true, really leaves. CancelLeave closes the confirmation
    // without leaving.
    if (!quit) {
        LeaveConfirmShown = true;
        SetShown(LeaveComfirmUI, true);
        vg_UtilityHelper::LockCursor(false);
        return;
    }
    // Account saves come with the signed-in user object's statistics requests.
    BlackScreenShown = true;
    SetShown(BlackScreen, true);
    LeaveConfirmShown = false;
    SetShown(LeaveComfirmUI, false);
    if (net::RoomClient* c = network()) c->leaveRoom();
}

void vg_UIReferences::CancelLeave() {
    LeaveConfirmShown = false;
    SetShown(LeaveComfirmUI, false);
}

void vg_UIReferences::ChangeClass(int m_class) {
    // The class arrives as a plain number and is used as an index into the four entries below;
    // anything outside 0 to 3 is ignored. For example, 2 selects PlayerClass::Recon.
    if (m_class < 0 || m_class > 3) return;
    static constexpr PlayerClass classes[] = {PlayerClass::Assault, PlayerClass::Engineer, PlayerClass::Recon,
                                              PlayerClass::Support};
    // The choice goes to two places: the room menu's shared value and the player's saved class.
    // Both are written even when no room menu exists, as playerClass() is static.
    vg_RoomMenu::playerClass() = classes[m_class];
    PlayerProperties::SavePlayerClass(classes[m_class]);
    ClassButtonsShown = false;
    SetShown(ButtonsClassPlay, false);
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    if (menu) menu->m_showbuttons = false;
    vg_GameManager* gm = vg_GameManager::Instance();
    // The cursor is captured only for a player already in the game and while the manager reports
    // that play is being entered; otherwise it is left as it is.
    if (menu && menu->isPlaying && gm && gm->isEnterinGamePlay()) vg_UtilityHelper::LockCursor(true);
}

void vg_UIReferences::ShowJoin() {
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    // Without a room menu, or when it refuses the change, the join buttons keep their present
    // state.
    if (!menu || !menu->CanShowChangeTeam(false)) return;
    JoinShown = true;
    SetShown(JoinBusttons, true);
}

void vg_UIReferences::Suicide() {
    // The room menu carries out the request; afterwards the cursor is freed and the menu closed,
    // even when there is no room menu to ask.
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->Suicide();
    vg_UtilityHelper::LockCursor(false);
    ShowMenu(false);
}

void vg_UIReferences::Bind() {
    using U = vg_UIReferences;
    // The strings match the member names exactly, odd spellings such as "JoinBusttons" and
    // "LeaveComfirmUI" included. Correcting a spelling on one side only would leave the registered
    // name and the member different.
    reflect::Register<U>("vg_UIReferences")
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
        .field("ChatInputField", &U::ChatInputField)
        .field("AFKText", &U::AFKText)
        .field("PingUI", &U::PingUI)
        .field("MaxRoomPing", &U::MaxRoomPing)
        .method("CheckPing", &U::CheckPing)
        .method("PingKick", &U::PingKick)
        .field("ChatText", &U::ChatText)
        .field("SpectatorUI", &U::SpectatorUI)
        .field("KillCamUI", &U::KillCamUI)
        .field("RespawnCountText", &U::RespawnCountText)
        .field("RoomMenu", &U::RoomMenu)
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
        .method("SpectatorMode", &U::SpectatorMode)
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
        .method("SetEffectsVolume", &U::SetEffectsVolume)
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
}

}  // namespace orva::game
