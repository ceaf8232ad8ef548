// vg_RoomSettings.cpp -- room settings at scene start, team scores, kill limit and winner.
#include "game/match/vg_RoomSettings.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
// Hands the room's settings to the match components at scene start, mirrors the team scores and
// decides when the kill limit ends the round and who won it. Awake first resets the scores and the
// local player's properties, then GetRoomInfo passes the settings to the timer, menu, manager and
// panels. From then on property updates from the room lead to CheckScore, which ends the round
// through the timer's FinishRound. The timer in turn asks GetWinnerName for the result and calls
// ResetRoom before the next round.
struct RoomSettingsStatics {
    engine::Handle<vg_RoomSettings> instance;
};
// Accepts an int or a byte, since a number may be stored as either; a missing key or another type
// gives the fallback.
int ReadInt(const net::ValueTable& t, std::string_view key, int fallback) {
    auto it = t.find(std::string(key));
    if (it == t.end()) return fallback;
    if (auto* i = it->second.tryGet<int32_t>()) return *i;
    if (auto* b = it->second.tryGet<uint8_t>()) return *b;
    return fallback;
}
bool ReadBool(const net::ValueTable& t, std::string_view key) {
    auto it = t.find(std::string(key));
    if (it == t.end()) return false;
    if (auto* b = it->second.tryGet<bool>()) return *b;
    // A flag stored as a number counts too: a byte of 1 fails the bool test, is read by ReadInt
    // and gives true.
    return ReadInt(t, key, 0) != 0;
}
}  // namespace

vg_RoomSettings* vg_RoomSettings::Instance() {
    auto& s = engine::World::Current()->Static<RoomSettingsStatics>();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_RoomSettings>();
    return s.instance.get();
}

void vg_RoomSettings::Awake() {
    vg_GameComponent::Awake();
    engine::World::Current()->Static<RoomSettingsStatics>().instance = this;
    // With no room ready the handles stay empty, and ready_ keeps OnUpdate and both property
    // callbacks idle.
    if (!isRoomReady()) return;
    ready_ = true;
    RoomMenu = GetComponent<vg_RoomMenu>();
    TimeManager = GetComponent<vg_RoundTime>();
    UIReferences = vg_UIReferences::Instance();
    GameData = vg_GameData::Instance();
    // Comes after the handles are filled: ResetRoom takes the role prefix from GameData, and
    // GetRoomInfo writes into the menu and the timer.
    ResetRoom();
    GetRoomInfo();
}

void vg_RoomSettings::OnEnable() {
    vg_GameComponent::OnEnable();
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_RoomSettings::OnDisable() {
    // Uses the client stored in OnEnable, because network() may give a different one, or none, by
    // this time.
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    vg_GameComponent::OnDisable();
}

void vg_RoomSettings::ResetRoom() {
    net::RoomClient* c = network();
    if (!c || !c->room()) return;
    // The team scores belong to the whole room, so one peer, the master, zeroes them. The player
    // properties below are each peer's own, so every client resets its own set.
    if (c->isMasterClient())
        c->setRoomProperties({{std::string(PropertiesKeys::Team1Score), net::Value(int32_t(0))},
                              {std::string(PropertiesKeys::Team2Score), net::Value(int32_t(0))}});
    std::string role = GameData ? GameData->RolePrefix() : std::string();
    c->setLocalPlayerProperties({{std::string(PropertiesKeys::TeamKey), net::Value(std::string("None"))},
                                 {std::string(PropertiesKeys::KillsKey), net::Value(int32_t(0))},
                                 {std::string(PropertiesKeys::DeathsKey), net::Value(int32_t(0))},
                                 {std::string(PropertiesKeys::ScoreKey), net::Value(int32_t(0))},
                                 {std::string(PropertiesKeys::UserRole), net::Value(role)}});
}

void vg_RoomSettings::GetRoomInfo() {
    net::RoomClient* c = network();
    if (!c || !c->room()) return;
    const net::ValueTable& props = c->room()->customProperties;
    m_GameMode = GetGameMode();
    // The manager on this object is preferred, with the world's instance as the fallback.
    vg_GameManager* gm = GetComponent<vg_GameManager>();
    if (!gm) gm = vg_GameManager::Instance();
    vg_UIReferences* ui = UIReferences.get();
    auto panels = [&](bool team, bool ffa) {
        if (!ui) return;
        SetShown(ui->TDMScoreboardsRoot, team);
        SetShown(ui->FFAScoreboardRoot, ffa);
    };
    switch (m_GameMode) {
        case GameMode::TDM:
            panels(true, false);
            if (gm) gm->SetGameState(MatchState::Starting);
            break;
        case GameMode::FFA:
            panels(false, true);
            if (gm) gm->SetGameState(MatchState::Starting);
            break;
        case GameMode::CTF:
            panels(true, false);
            // This mode waits for two players instead of going to Starting, and vg_RoundTime::Init
            // does not start the clock while the match is in the Waiting state.
            if (gm) gm->WaitForPlayers(2);
            break;
        default:
            panels(false, false);
            break;
    }
    // A room without the round key gets the style whose value is 0.
    if (TimeManager)
        TimeManager->m_RoundStyle = static_cast<RoundStyle>(ReadInt(props, PropertiesKeys::RoomRoundKey, 0));
    if (RoomMenu) RoomMenu->AutoTeamSelection = ReadBool(props, PropertiesKeys::TeamSelectionKey);
    // A missing limit reads as 0, which CheckScore treats as no limit.
    MaxKills = ReadInt(props, PropertiesKeys::RoomMaxKills, 0);
    QualityLevel = Prefs::GetInt(PropertiesKeys::Quality, 3);
    MasterVolume = Prefs::GetFloat(PropertiesKeys::Volume, 1.0f);
    AnisotropicFiltering = Prefs::GetInt(PropertiesKeys::Aniso, 2) != 0;
}

void vg_RoomSettings::OnUpdate() {
    if (!ready_ || m_GameMode != GameMode::FFA || !RoomMenu || !UIReferences) return;
    UIReferences->SetFFALeaderText(Format(vg_GameTexts::PlayerStart, RoomMenu->PlayerStar));
}

void vg_RoomSettings::onRoomPropertiesUpdate(const net::ValueTable& changed) {
    net::RoomClient* c = network();
    if (!ready_ || !c || !c->room()) return;
    // Only a score named in the update is read again, while the other keeps its mirrored value. If
    // Delta rises to 12 with Recon at 9, the display gets 12 and 9.
    if (changed.count(std::string(PropertiesKeys::Team1Score)))
        Team_1_Score = PlayerProperties::GetRoomScore(*c->room(), Team::Delta);
    if (changed.count(std::string(PropertiesKeys::Team2Score)))
        Team_2_Score = PlayerProperties::GetRoomScore(*c->room(), Team::Recon);
    if (UIReferences) UIReferences->SetTeamScores(Team_1_Score, Team_2_Score);
    CheckScore();
}

// A player's kill in free-for-all changes only player properties: check the limit here too, or a
// leader past it would play on until some room property happened to change.
void vg_RoomSettings::onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) {
    // isFinish shuts out kills that arrive during the end countdown, when the round is already
    // decided.
    if (!ready_ || m_GameMode != GameMode::FFA || MaxKills < 1 || !TimeManager || TimeManager->isFinish)
        return;
    // Most player updates are not kills, or leave the player below the limit; returning here
    // spares them the sort.
    if (!changed.count(std::string(PropertiesKeys::KillsKey)) ||
        PlayerProperties::GetKills(target) < MaxKills)
        return;
    if (RoomMenu) RoomMenu->UpdateFFALeader();  // the winner's name comes from the sorted list
    CheckScore();
}

bool vg_RoomSettings::BotReachedLimit(BotLeader* leader) const {
    // An empty std::function throws when called, so it must be tested first.
    if (!BestBot) return false;
    BotLeader best = BestBot();
    if (!best.any || best.Kills < MaxKills) return false;
    // The out parameter is optional: CheckScore passes null because it needs only the answer,
    // while GetWinnerName wants the name.
    if (leader) *leader = best;
    return true;
}

void vg_RoomSettings::CheckScore() {
    if (MaxKills < 1 || !TimeManager) return;
    if (m_GameMode == GameMode::FFA) {
        // The list is sorted by kills, so testing its first player covers the others as well.
        const net::Player* star = RoomMenu ? RoomMenu->GetPlayerStar() : nullptr;
        if ((star && PlayerProperties::GetKills(*star) >= MaxKills) || BotReachedLimit(nullptr))
            TimeManager->FinishRound();
        return;
    }
    // At or above the limit counts, so a score that jumps past it, say from 49 to 51 with a limit
    // of 50, still ends the round.
    if (Team_1_Score >= MaxKills || Team_2_Score >= MaxKills) TimeManager->FinishRound();
}

std::string vg_RoomSettings::GetWinnerName() const {
    if (m_GameMode == GameMode::FFA) {
        BotLeader bot;
        // Bots are asked first because PlayerStar is built from room players only and would never
        // name one.
        if (BotReachedLimit(&bot)) return bot.Name;
        return RoomMenu ? RoomMenu->PlayerStar : std::string();
    }
    vg_GameData* data = GameData ? GameData : vg_GameData::Instance();
    // The higher score wins even when the clock, not the limit, ended the round; equal scores,
    // such as 10 to 10, give the no-winner text.
    if (Team_1_Score > Team_2_Score) return data ? data->Team1Name : "Delta";
    if (Team_2_Score > Team_1_Score) return data ? data->Team2Name : "Recon";
    return std::string(vg_GameTexts::NoOneWonName);
}

void vg_RoomSettings::Bind() {
    reflect::Register<vg_RoomSettings>("vg_RoomSettings")
        .base<vg_GameComponent>()
        .method("CheckScore", &vg_RoomSettings::CheckScore);
}

}  // namespace orva::game
