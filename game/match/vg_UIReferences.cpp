// vg_UIReferences.cpp -- in-room HUD: panel switching, round-end panel, fades, notices and the scoreboard.
#include "game/match/vg_UIReferences.h"

#include <algorithm>
#include <cctype>

#include "engine/assets/Assets.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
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

namespace orva::game {

namespace {
struct UIReferencesStatics {
    engine::Handle<vg_UIReferences> instance;
};
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
constexpr float kNoticeSeconds = 7;
constexpr float kRefreshSeconds = 1;
}  // namespace

void SetShown(const engine::Handle<engine::GameObject>& panel, bool shown) {
    if (panel) panel->SetActive(shown);
}

void SetLabel(const engine::Handle<engine::ui::Text>& text, const std::string& value) {
    if (text) text->setText(value);
}

vg_UIReferences* vg_UIReferences::Instance() {
    auto& s = engine::World::Current()->Static<UIReferencesStatics>();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_UIReferences>();
    return s.instance.get();
}

// ---- lifecycle ----

void vg_UIReferences::Awake() {
    engine::World::Current()->Static<UIReferencesStatics>().instance = this;
    if (!isRoomReady()) return;
    ready_ = true;
    // Rows need a parent even in a HUD without artwork.
    auto holder = [&](engine::Handle<engine::Transform>& panel, const char* name) {
        if (!panel) panel = world().CreateGameObject(name, transform())->transform();
    };
    holder(Team1Panel, "Team1Panel");
    holder(Team2Panel, "Team2Panel");
    holder(TeamFFAPanel, "TeamFFAPanel");
    net::RoomClient* c = network();
    const net::RoomState* room = c->room();
    SetLabel(RoomNameText, Upper(room->name));
    GameMode mode = mode_ = GetGameMode();
    SetLabel(GameModeText, Upper(PlayerProperties::GetName(mode)));
    int maxPlayers = room->maxPlayers;
    SetLabel(MaxPlayerText, mode == GameMode::FFA ? Format("1 VS {0}", maxPlayers - 1)
                                                  : Format("{0} VS {1}", maxPlayers / 2, maxPlayers / 2));
}

void vg_UIReferences::OnEnable() {
    client_ = network();
    if (!ready_ || !client_) return;
    client_->addCallbackTarget(this);
    refresh_ = StartTask(RefreshTask());
    SetupPanels();
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] { KillCamShown = false; });
    deathToken_ = vg_EventHandler::OnLocalPlayerDeath().Add([this] {});
    roundEndToken_ = vg_EventHandler::OnRoundEnd().Add([this] {
        ShowScoreboard(true);
        if (IsTaskRunning(fade_)) StopTask(fade_);
        SetFadeAlpha(0);
    });
}

void vg_UIReferences::OnDisable() {
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    vg_EventHandler::OnLocalPlayerDeath().Remove(&deathToken_);
    vg_EventHandler::OnRoundEnd().Remove(&roundEndToken_);
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

engine::Task vg_UIReferences::RefreshTask() {
    co_await engine::WaitForSeconds(kRefreshSeconds);
    for (;;) {
        UpdateScoreboard();
        co_await engine::WaitForSeconds(kRefreshSeconds);
    }
}

void vg_UIReferences::SetupPanels() {
    FinalFade(false, false, 1);
    ShowScoreboard(true);
    OptionsShown = false;
    SetShown(OptionsUI, false);
    SetShown(SpectatorUI, false);
    BlackScreenShown = false;
    SetShown(BlackScreen, false);
    ChangeTeamShown = false;
    SetShown(ChangeTeamButton, false);
    SetShown(ScoreBoardPopUp, false);
    bool ffa = GetGameMode() == GameMode::FFA;
    if (!inTeam) {
        for (auto& b : TDMJoinButton) SetShown(b, !ffa);
        SetShown(FFAJoinButton, ffa);
        SetShown(TDMScoreboardsRoot, !ffa);
        SetShown(FFAScoreboardRoot, ffa);
        JoinShown = true;
        SetShown(JoinBusttons, true);
    }
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    bool playing = menu && menu->isPlaying;
    SuicideShown = playing;
    SetShown(SuicideButton, playing);
    ClassButtonsShown = !playing;
    SetShown(ButtonsClassPlay, !playing);
    if (!playing) SetShown(TopMenu, false);
    vg_GameData* data = vg_GameData::Instance();
    SetLabel(Team1NameText, Upper(data ? data->Team1Name : "Delta"));
    SetLabel(Team2NameText, Upper(data ? data->Team2Name : "Recon"));
    net::RoomClient* c = network();
    int maxKills = 0;
    if (c && c->room())
        if (auto it = c->room()->customProperties.find(std::string(PropertiesKeys::RoomMaxKills));
            it != c->room()->customProperties.end())
            if (auto* i = it->second.tryGet<int32_t>()) maxKills = *i;
    SetLabel(MaxKillsText, Format("{0} KILLS", maxKills));
}

// ---- panels ----

void vg_UIReferences::ShowMenu(bool active) {
    MenuPanelsShown = active;
    ScoreboardShown = active;
    SetShown(ScoreboardUI, active);
    SetShown(BottonMenu, active);
    SetShown(TopMenu, active);
    JoinShown = false;
    SetShown(JoinBusttons, false);
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    ChangeTeamShown = active && menu && menu->CanShowChangeTeam(true);
    SetShown(ChangeTeamButton, ChangeTeamShown);
    if (!active) {
        OptionsShown = false;
        SetShown(OptionsUI, false);
        SetShown(ScoreBoardPopUp, false);
        if (IsTaskRunning(refresh_)) StopTask(refresh_);
        State = RoomMenuState::Hidde;
        return;
    }
    SuicideShown = menu && menu->isPlaying;
    SetShown(SuicideButton, SuicideShown);
    if (IsTaskRunning(refresh_)) StopTask(refresh_);
    UpdateScoreboard();
    refresh_ = StartTask(RefreshTask());
    State = RoomMenuState::Full;
}

void vg_UIReferences::Resume() {
    vg_UtilityHelper::LockCursor(true);
    ShowMenu(false);
    State = RoomMenuState::Hidde;
    SetShown(ScoreBoardPopUp, false);
}

void vg_UIReferences::ShowScoreboard(bool active) {
    ScoreboardShown = active;
    SetShown(ScoreboardUI, active);
    State = active ? RoomMenuState::Scoreboard : RoomMenuState::Hidde;
    if (active) UpdateScoreboard();
}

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
    if (vg_GameManager::Statics().Joined) ++ChangeTeamTimes;
    inTeam = true;
    JoinShown = false;
    SetShown(JoinBusttons, false);
}

void vg_UIReferences::AutoTeam(bool v) {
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
    if (IsTaskRunning(refresh_)) StopTask(refresh_);
}

void vg_UIReferences::LeftRoom(bool quit) {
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
    if (m_class < 0 || m_class > 3) return;
    static constexpr PlayerClass classes[] = {PlayerClass::Assault, PlayerClass::Engineer, PlayerClass::Recon,
                                              PlayerClass::Support};
    vg_RoomMenu::playerClass() = classes[m_class];
    PlayerProperties::SavePlayerClass(classes[m_class]);
    ClassButtonsShown = false;
    SetShown(ButtonsClassPlay, false);
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    if (menu) menu->m_showbuttons = false;
    vg_GameManager* gm = vg_GameManager::Instance();
    if (menu && menu->isPlaying && gm && gm->isEnterinGamePlay()) vg_UtilityHelper::LockCursor(true);
}

void vg_UIReferences::ShowJoin() {
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    if (!menu || !menu->CanShowChangeTeam(false)) return;
    JoinShown = true;
    SetShown(JoinBusttons, true);
}

void vg_UIReferences::Suicide() {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->Suicide();
    vg_UtilityHelper::LockCursor(false);
    ShowMenu(false);
}

// ---- round end ----

void vg_UIReferences::SetFinalText(RoundStyle style, const std::string& winner) {
    FinalShown = true;
    SetShown(FinalUI, true);
    FinalLabel =
        std::string(style == RoundStyle::OneMacht ? vg_GameTexts::FinalOneMatch : vg_GameTexts::FinalRounds);
    FinalWinnerLine = Upper(Format("{0} {1}", winner, vg_GameTexts::FinalWinner));
    SetLabel(FinalUIText, FinalLabel);
    SetLabel(FinalWinnerText, FinalWinnerLine);
}

void vg_UIReferences::SetCountDown(int count) {
    CountDownValue = count;
    SetLabel(FinalCountText, std::to_string(count));
}

void vg_UIReferences::ResetRound() {
    FinalShown = false;
    SetShown(FinalUI, false);
    inTeam = false;
    SetupPanels();
}

void vg_UIReferences::SetWaitingPlayersText(const std::string& text, bool show) {
    WaitingText = text;
    WaitingShown = show;
    SetLabel(WaitingPlayersText, text);
    SetShown(WaitingPlayersUI, show);
}

void vg_UIReferences::OnSpawnCount(int count) {
    SpawnProtectionLabel =
        count > 0 ? Format("SPAWN PROTECTION DISABLE IN: <b>{0}</b>", count) : std::string();
    SetLabel(SpawnProtectionText, SpawnProtectionLabel);
}

void vg_UIReferences::OnKillCam(bool active, const std::string&, int) {
    // The kill camera's own HUD arrives with the kill cam; the round reset only needs it hidden.
    KillCamShown = active;
}

void vg_UIReferences::AddLeftNotifier(const std::string& text) {
    StartTask(NoticeTask(Upper(text)));
}

engine::Task vg_UIReferences::NoticeTask(std::string text) {
    LeftNotices.push_back(text);
    SetLabel(NotifierText, text);
    co_await engine::WaitForSeconds(kNoticeSeconds);
    auto it = std::find(LeftNotices.begin(), LeftNotices.end(), text);
    if (it != LeftNotices.end()) LeftNotices.erase(it);
    SetLabel(NotifierText, LeftNotices.empty() ? std::string() : LeftNotices.back());
}

void vg_UIReferences::OpenScoreboardPopUp(bool active, int actorNumber) {
    PlayerPopUp = active ? actorNumber : 0;
    SetShown(ScoreBoardPopUp, active);
}

void vg_UIReferences::RemoveUIBot(const std::string& Name) {
    for (auto it = cachePlayerScoreboard.begin(); it != cachePlayerScoreboard.end(); ++it) {
        vg_PlayerScoreboardUI* row = it->get();
        if (row && row->Bot && row->Name == Name) {
            world().DestroyImmediate(row->gameObject());
            cachePlayerScoreboard.erase(it);
            return;
        }
    }
}

void vg_UIReferences::FinalFade(bool fadein, bool goToLobby, float delay) {
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    if (!goToLobby && menu && menu->isFinish) {
        SetFadeAlpha(0);
        return;
    }
    if (IsTaskRunning(fade_)) StopTask(fade_);
    fade_ = StartTask(FadeTask(fadein, goToLobby, delay));
}

void vg_UIReferences::SetFadeAlpha(float alpha) {
    FinalFadeAlpha = alpha;
    if (!FinalFadeObject) return;
    if (auto* g = FinalFadeObject->GetComponent<engine::ui::Graphic>()) g->color.a = alpha;
}

engine::Task vg_UIReferences::FadeTask(bool fadein, bool goToLobby, float delay) {
    SetShown(FinalFadeObject, true);
    if (fadein) {
        SetFadeAlpha(0);
        while (FinalFadeAlpha < 1) {
            co_await engine::NextFrame();
            SetFadeAlpha(std::min(1.0f, FinalFadeAlpha + engine::Time::Current().deltaTime()));
        }
        while (vg_DataBase::Instance() && vg_DataBase::Instance()->isSavingData) co_await engine::NextFrame();
        if (goToLobby) {
            vg_GameData* data = vg_GameData::Instance();
            vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : "MainMenu");
        }
        co_return;
    }
    SetFadeAlpha(1);
    co_await engine::WaitForSeconds(delay);
    while (FinalFadeAlpha > 0) {
        co_await engine::NextFrame();
        SetFadeAlpha(std::max(0.0f, FinalFadeAlpha - engine::Time::Current().deltaTime()));
    }
    SetShown(FinalFadeObject, false);
}

void vg_UIReferences::SetTimeText(const std::string& text) {
    TimeLabel = text;
    SetLabel(TimeText, text);
}

void vg_UIReferences::SetTeamScores(int team1, int team2) {
    SetLabel(Team1ScoreText, std::to_string(team1));
    SetLabel(Team2ScoreText, std::to_string(team2));
}

void vg_UIReferences::SetFFALeaderText(const std::string& text) {
    SetLabel(FFAScoreText, text);
}

// ---- settings ----

void vg_UIReferences::SetQuality(int level) {
    QualityLevel = level;
    Prefs::SetInt(PropertiesKeys::Quality, level);
}

void vg_UIReferences::SetAnisotropic(int value) {
    AnisotropicFiltering = value != 0;
    Prefs::SetInt(PropertiesKeys::Aniso, value);
}

void vg_UIReferences::SetVolume(float volume) {
    MasterVolume = volume;
    Prefs::SetFloat(PropertiesKeys::Volume, volume);
}

void vg_UIReferences::SetSensitivity(float value) {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->m_sensitive = value;
    Prefs::SetFloat(PropertiesKeys::Sensitivity, value);
}

void vg_UIReferences::SetAimSensitivity(float value) {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->SensitivityAim = value;
    Prefs::SetFloat(PropertiesKeys::SensitivityAim, value);
}

void vg_UIReferences::SetWeaponFov(float value) {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->WeaponCameraFog = static_cast<int>(value);
    Prefs::SetFloat(PropertiesKeys::WeaponFov, value);
}

void vg_UIReferences::SetFrameRate(bool show) {
    ShowFrameRate = show;
    Prefs::SetInt(PropertiesKeys::FrameRate, show ? 1 : 0);
}

void vg_UIReferences::SetMotionBlur(bool on) {
    useMotionBlur = on;
    Prefs::SetInt(PropertiesKeys::MotionBlur, on ? 1 : 0);
    RaiseEffects();
}

void vg_UIReferences::SetMuteVoice(bool mute) {
    MuteVoiceChat = mute;
    Prefs::SetInt(PropertiesKeys::MuteVoiceChat, mute ? 1 : 0);
}

void vg_UIReferences::SetPushToTalk(bool on) {
    PushToTalk = on;
    Prefs::SetInt(PropertiesKeys::PushToTalk, on ? 1 : 0);
}

void vg_UIReferences::SetChromaticAberration(bool on) {
    ChrAberration = on;
    RaiseEffects();
}

void vg_UIReferences::SetAntialiasing(bool on) {
    Antialiasing = on;
    RaiseEffects();
}

void vg_UIReferences::SetBloom(bool on) {
    Bloom = on;
    RaiseEffects();
}

void vg_UIReferences::SetAmbientOcclusion(bool on) {
    ssao = on;
    RaiseEffects();
}

void vg_UIReferences::RaiseEffects() {
    vg_EventHandler::SetEffectChange(ChrAberration, Antialiasing, Bloom, ssao, useMotionBlur);
}

// ---- scoreboard ----

engine::Transform* vg_UIReferences::PanelFor(Team team) const {
    if (mode_ == GameMode::FFA) return TeamFFAPanel.get();
    return team == Team::Delta ? Team1Panel.get() : Team2Panel.get();
}

vg_PlayerScoreboardUI* vg_UIReferences::FindRow(const std::string& name) const {
    for (const auto& h : cachePlayerScoreboard)
        if (h && h->gameObject()->name() == name) return h.get();
    return nullptr;
}

vg_PlayerScoreboardUI* vg_UIReferences::CreateRow(engine::Transform* panel) {
    engine::GameObject* go = nullptr;
    if (PlayerScoreboardTemplate)
        go = engine::Instantiate(PlayerScoreboardTemplate.get(), panel);
    else
        go = world().CreateGameObject("Row", panel);
    go->SetActive(true);
    auto* row = go->GetComponent<vg_PlayerScoreboardUI>();
    if (!row) row = go->AddComponent<vg_PlayerScoreboardUI>();
    cachePlayerScoreboard.push_back(row);
    return row;
}

void vg_UIReferences::UpdateScoreboard() {
    net::RoomClient* c = network();
    if (!ready_ || !c || !c->room()) return;
    // Rows that removed themselves are swept after the walk.
    for (auto& h : cachePlayerScoreboard)
        if (h && !h->Refresh()) h.reset();
    std::erase_if(cachePlayerScoreboard, [](const auto& h) { return !h; });
    int spectators = 0;
    for (const auto& [actor, p] : c->room()->players) {
        Team team = PlayerProperties::GetPlayerTeam(p);
        if (team == Team::None) {
            ++spectators;
            continue;
        }
        if (FindRow(p.nickName + std::to_string(p.actorNumber))) continue;
        CreateRow(PanelFor(team))->Init(p, this);
    }
    if (BotRecords && !BotRecords->empty() && !botsScoreInstance) {
        botsScoreInstance = true;
        for (const BotScoreRecord& b : *BotRecords) CreateRow(PanelFor(b.m_Team))->Init(b, this);
    }
    SpectatorCount = spectators;
    SetLabel(SpectatorsCountText, Format(vg_GameTexts::Spectators, spectators));
    if (mode_ == GameMode::FFA) {
        SortRows(TeamFFAPanel.get(), Team::None);
    } else {
        SortRows(Team1Panel.get(), Team::Delta);
        SortRows(Team2Panel.get(), Team::Recon);
    }
}

void vg_UIReferences::SortRows(engine::Transform* panel, Team team) {
    if (!panel) return;
    std::vector<vg_PlayerScoreboardUI*> rows;
    for (const auto& h : cachePlayerScoreboard)  // creation order
        if (h && (team == Team::None || h->InitTeam == team)) rows.push_back(h.get());
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const vg_PlayerScoreboardUI* a, const vg_PlayerScoreboardUI* b) { return a->Score < b->Score; });
    // Placed in reverse: the highest score on top, and of equal scores the later row higher.
    int index = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)->transform()->SetSiblingIndex(index++);
}

std::vector<vg_PlayerScoreboardUI*> vg_UIReferences::RowsOf(engine::Transform* panel) const {
    std::vector<vg_PlayerScoreboardUI*> out;
    if (!panel) return out;
    for (size_t i = 0; i < panel->childCount(); ++i)
        if (auto* row = panel->GetChild(i)->gameObject()->GetComponent<vg_PlayerScoreboardUI>())
            out.push_back(row);
    return out;
}

// ---- room callbacks ----

void vg_UIReferences::onPlayerLeftRoom(const net::Player& p) {
    std::string name = p.nickName + std::to_string(p.actorNumber);
    std::erase_if(cachePlayerScoreboard, [&](const auto& h) {
        if (!h || h->gameObject()->name() != name) return false;
        world().DestroyImmediate(h->gameObject());
        return true;
    });
}

void vg_UIReferences::onPlayerPropertiesUpdate(const net::Player&, const net::ValueTable&) {
    UpdateScoreboard();
}

void vg_UIReferences::onRoomPropertiesUpdate(const net::ValueTable&) {
    UpdateScoreboard();
}

void vg_UIReferences::onLeftRoom() {
    ShowMenu(false);
    LeaveConfirmShown = false;
    SetShown(LeaveComfirmUI, false);
}

}  // namespace orva::game
