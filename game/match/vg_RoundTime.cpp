// vg_RoundTime.cpp -- the shared round clock, room closing, round end, end countdown and reset.
#include "game/match/vg_RoundTime.h"

#include <cmath>
#include <optional>

#include "engine/audio/Audio.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/vg_DataBase.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameFinish.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
// Runs the round clock that the peers share through one room property, the round's start on the
// server clock. The master writes it, the others read it, and each works out the remaining time in
// OnFixedUpdate. When time runs out FinishRound announces the result and starts a ten-second
// Countdown, after which FinishGame either shows the final results or begins the next round with a
// new start. Init starts the clock at once, or leaves it stopped while the match waits for
// players, and then RpcStartTime starts it later through StartTime.
struct RoundTimeStatics {
    engine::Handle<vg_RoundTime> instance;
};
// Until the scene is this old, an expired clock is taken for an old start time still in the room,
// not for the end of a round.
constexpr float kStaleWindowSeconds = 7;
constexpr float kCloseBeforeEndSeconds = 30;
constexpr float kFreshRoundSeconds = 3;  // a round this young has just started

// Takes any of three number types, and returns nullopt for a missing or other value so that
// callers can tell it from a start time of 0.
std::optional<float> ReadFloat(const net::ValueTable& t, const char* key) {
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    if (auto* f = it->second.tryGet<float>()) return *f;
    if (auto* d = it->second.tryGet<double>()) return static_cast<float>(*d);
    if (auto* i = it->second.tryGet<int32_t>()) return static_cast<float>(*i);
    return std::nullopt;
}
}  // namespace

vg_RoundTime* vg_RoundTime::Instance() {
    auto& s = engine::World::Current()->Static<RoundTimeStatics>();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_RoundTime>();
    return s.instance.get();
}

void vg_RoundTime::Awake() {
    vg_GameComponent::Awake();
    engine::World::Current()->Static<RoundTimeStatics>().instance = this;
    // Set before the early returns, because GetTimeServed measures the scene's age from it.
    sceneStartTime_ = engine::Time::Current().time();
    // A world without a room client (a map opened on its own, as tools and tests do) has no lobby to
    // return to; a device that lost its connection does.
    if (!network()) return;
    if (!isConnected()) {
        vg_GameData* data = vg_GameData::Instance();
        vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : "MainMenu");
        return;
    }
    RoomSettings = GetComponent<vg_RoomSettings>();
    RoomMenu = GetComponent<vg_RoomMenu>();
    m_Manager = GetComponent<vg_GameManager>();
    UIReferences = vg_UIReferences::Instance();
    // A text already assigned to the component wins over the shared HUD text.
    if (UIReferences && !TimeText) TimeText = UIReferences->TimeText;
}

void vg_RoundTime::OnEnable() {
    vg_GameComponent::OnEnable();
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_RoundTime::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    vg_GameComponent::OnDisable();
}

bool vg_RoundTime::GetTimeServed() const {
    return engine::Time::Current().time() - sceneStartTime_ > kStaleWindowSeconds;
}

void vg_RoundTime::Init() {
    vg_GameManager* gm = m_Manager ? m_Manager.get() : vg_GameManager::Instance();
    // While the match waits, no start is written and Initialized stays false, so OnFixedUpdate
    // stays idle; only the player count is shown.
    if (gm && gm->GameMatchState == MatchState::Waiting) {
        net::RoomClient* c = network();
        int players = c && c->room() ? static_cast<int>(c->room()->players.size()) : 0;
        if (UIReferences)
            UIReferences->SetWaitingPlayersText(Format(vg_GameTexts::WaitingPlayers, players, 2), true);
        return;
    }
    GetTime(true);
}

// On failure the old m_Reference is left as it was, so a missing property does not disturb a
// running clock.
bool vg_RoundTime::ReadReference() {
    net::RoomClient* c = network();
    if (!c || !c->room()) return false;
    auto ref = ReadFloat(c->room()->customProperties, StartTimeKey);
    if (!ref) return false;
    m_Reference = *ref;
    return true;
}

// Picks up the round length and start time and marks the clock as running. ResetReference matters
// only on the master, which alone writes the start; other peers read it from the room either way.
void vg_RoundTime::GetTime(bool ResetReference) {
    net::RoomClient* c = network();
    if (!c || !c->room()) return;
    const auto& props = c->room()->customProperties;
    if (auto it = props.find(std::string(PropertiesKeys::TimeRoomKey)); it != props.end())
        if (auto* d = it->second.tryGet<int32_t>()) RoundDuration = *d;
    if (c->isMasterClient()) {
        if (ResetReference) {
            // The master uses its own value at once and does not wait for it to come back;
            // onRoomPropertiesUpdate skips the master for the same reason.
            m_Reference = static_cast<float>(c->serverTime());
            c->setRoomProperties({{StartTimeKey, net::Value(m_Reference)}});
        }
    } else {
        ReadReference();
    }
    // Only the first call moves the match to Playing; later rounds arrive here with Initialized
    // already set.
    if (!Initialized)
        if (vg_GameManager* gm = m_Manager ? m_Manager.get() : vg_GameManager::Instance())
            gm->SetGameState(MatchState::Playing);
    Initialized = true;
}

void vg_RoundTime::onRoomPropertiesUpdate(const net::ValueTable& changed) {
    // Peers other than the master follow each new round start as it arrives.
    auto ref = ReadFloat(changed, StartTimeKey);
    // Before Initialized is set an update can be ignored, since GetTime will read the start from
    // the room itself.
    if (!ref || !Initialized) return;
    net::RoomClient* c = network();
    if (c && c->isMasterClient()) return;
    m_Reference = *ref;
    // Only a start that differs from the finished round's ends the wait. With a stale start of
    // 100, another 100 keeps the clock held and 460 releases it.
    if (awaitingNewReference_ && *ref != staleReference_) awaitingNewReference_ = false;
}

void vg_RoundTime::OnFixedUpdate() {
    // Held while awaiting a new start, because the old one has run out and would finish the new
    // round at once.
    if (!Initialized || awaitingNewReference_) return;
    net::RoomClient* c = network();
    if (!c || !c->room()) return;
    // The relay's round clock wraps; the elapsed time across a wrap is still right.
    float remaining =
        static_cast<float>(RoundDuration - net::RoomClient::ServerClockElapsed(c->serverTime(), m_Reference));
    if (remaining > 0.0001f) {
        CurrentTime = remaining;
        ChimeNewRound(*c);
        // With a 300 second round and 280 elapsed, 20 remain, so the master closes the room.
        // roomClose keeps the request from being sent again on every fixed step.
        if (remaining <= kCloseBeforeEndSeconds && !roomClose && c->isMasterClient()) {
            roomClose = true;
            c->setRoomOpen(false);
            c->setRoomVisible(false);
            world().log().Info("Close room to prevent player join");
        }
        return;
    }
    // Once the scene is past its first 7 seconds, an expired clock is a real end. This branch
    // repeats on each step until a new start arrives, and FinishRound's isFinish test absorbs the
    // repeats.
    if (GetTimeServed()) {
        CurrentTime = 0;
        FinishRound();
        return;
    }
    // A stale start within the first seconds of the scene: the master restarts, the others re-read.
    if (c->isMasterClient()) {
        m_Reference = static_cast<float>(c->serverTime());
        c->setRoomProperties({{StartTimeKey, net::Value(m_Reference)}});
    } else {
        ReadReference();
    }
}

void vg_RoundTime::OnUpdate() {
    // Init waits for the first update because it tests the match state, which vg_RoomSettings sets
    // in its own Awake.
    if (!firstFrameDone_) {
        firstFrameDone_ = true;
        net::RoomClient* c = network();
        if (c && c->isConnected() && c->isMasterClient()) Init();
    }
    ShowTime();
}

void vg_RoundTime::ShowTime() {
    // Zero means no time has been worked out yet or the round has ended, so the last label stays.
    if (CurrentTime == 0) return;
    // Rounding up keeps the label above zero until time is really out: 125.3 becomes 126, shown as
    // 2 minutes and 6 seconds.
    float t = std::ceil(CurrentTime);
    float minutes = std::floor(std::fmod(t / 60.0f, 60.0f));
    float seconds = std::floor(std::fmod(t, 60.0f));
    std::string label = vg_UtilityHelper::GetTimeFormat(minutes, seconds);
    // The label changes once a second but this runs every frame, so equal labels are dropped
    // before they reach the text.
    if (label == timeLabel_) return;
    timeLabel_ = label;
    // The HUD records what its own time text shows, so that text is set through it.
    if (UIReferences && TimeText == UIReferences->TimeText)
        UIReferences->SetTimeText(label);
    else
        SetLabel(TimeText, label);
}

// Each round's start is heard once, by the peers there as it starts: a newcomer to a round under way
// hears the next one.
void vg_RoundTime::ChimeNewRound(net::RoomClient& c) {
    if (m_Reference == chimedReference_) return;
    // Marked before the age test, so each start is judged once. With a start at 100, a peer seeing
    // it at 101.5 hears the sound, while one arriving at 140 stays silent and does not test it
    // again.
    chimedReference_ = m_Reference;
    const bool fresh = net::RoomClient::ServerClockElapsed(c.serverTime(), m_Reference) < kFreshRoundSeconds;
    if (fresh && !RoundStartSound.empty()) engine::Audio::Of(world()).PlayInterface(RoundStartSound);
}

void vg_RoundTime::FinishRound() {
    if (isConnected()) vg_EventHandler::OnRoundEndEvent();
    // The clock and the kill limit can both call this, and the clock does so repeatedly; the steps
    // below must run once per round or the countdown would restart.
    if (isFinish) return;
    isFinish = true;
    if (!RoundEndSound.empty()) engine::Audio::Of(world()).PlayInterface(RoundEndSound);
    // Remembered so that FinishGame can tell whether the next round's start has already arrived.
    staleReference_ = m_Reference;
    if (RoomMenu) RoomMenu->OnRoundFinished();
    if (m_Manager) m_Manager->OnRoundFinished();
    // Results are collected as the round ends and shown by FinishGame once the countdown is over.
    if (m_RoundStyle == RoundStyle::OneMacht)
        if (vg_GameFinish* results = vg_GameFinish::Instance()) results->CollectData();
    m_countdown = 10;
    if (UIReferences) UIReferences->SetCountDown(m_countdown);
    // Ticks by name once a second, first after one second, so 10 reaches 0 ten seconds from now.
    InvokeRepeating("Countdown", 1, 1);
    // The winner must be read before FinishGame calls ResetRoom, which zeroes the scores and kills
    // it depends on.
    std::string winner =
        RoomSettings ? RoomSettings->GetWinnerName() : std::string(vg_GameTexts::NoOneWonName);
    if (UIReferences) UIReferences->SetFinalText(m_RoundStyle, winner);
    if (m_Manager) m_Manager->SetGameState(MatchState::Finishing);
}

void vg_RoundTime::Countdown() {
    --m_countdown;
    if (UIReferences) UIReferences->SetCountDown(m_countdown);
    if (m_countdown > 0) return;
    FinishGame();
    // Without this the repeating call would go on from 10 and run FinishGame again ten seconds
    // into the next round.
    CancelInvoke("Countdown");
    m_countdown = 10;
}

void vg_RoundTime::FinishGame() {
    vg_UtilityHelper::LockCursor(false);
    // A single-match room stops at the results: no new start is written and isFinish stays set, so
    // the round cannot finish again.
    if (m_RoundStyle == RoundStyle::OneMacht) {
        if (vg_GameFinish* results = vg_GameFinish::Instance()) results->Show();
        return;
    }
    net::RoomClient* c = network();
    vg_DataBase* db = vg_DataBase::Instance();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    // The save must come before ResetRoom, which sets score, kills and deaths back to 0. Players
    // who are not signed in are skipped.
    if (db && db->isSignedIn() && me) {
        db->SaveData(PlayerProperties::GetPlayerScore(*me), PlayerProperties::GetKills(*me),
                     PlayerProperties::GetDeaths(*me));
        db->StopAndSaveTime();
    }
    // Must be worked out before GetTime changes m_Reference. A peer that still has the finished
    // round's start holds its clock until the master's new one arrives; if it already came, the
    // values differ and there is no wait.
    awaitingNewReference_ = c && !c->isMasterClient() && m_Reference == staleReference_;
    GetTime(true);
    if (RoomSettings) RoomSettings->ResetRoom();
    // Cleared only after GetTime has renewed or held the clock, so an expired start cannot finish
    // the round a second time.
    isFinish = false;
    if (m_Manager) m_Manager->OnRoundReset();
    if (RoomMenu) RoomMenu->OnRoundReset();
    vg_UtilityHelper::LockCursor(false);
    if (UIReferences) {
        UIReferences->ResetRound();
        UIReferences->OnKillCam(false, "", 0);
    }
    m_countdown = 10;
    if (c) {
        c->setRoomOpen(true);
        c->setRoomVisible(true);
    }
}

void vg_RoundTime::RpcStartTime(int wait) {
    net::NetworkSession* ns = session();
    const net::RpcInfo* rpc = ns ? ns->currentRpc() : nullptr;
    net::RoomClient* c = network();
    const net::Player* master = c ? c->masterClient() : nullptr;
    // A call made locally has no RPC info and passes. A remote one must come from the current
    // master, and is refused when no master is known.
    if (rpc && (!master || rpc->sender != master->actorNumber)) {
        world().log().Warning("RpcStartTime ignored: not sent by the master client, actor " +
                              std::to_string(rpc->sender));
        return;
    }
    if (wait < 0 || wait > 60) wait = 3;  // a start is always a few seconds away
    vg_GameManager* gm = m_Manager ? m_Manager.get() : vg_GameManager::Instance();
    // StartTime spawns the local player, so a peer that has not chosen a team yet stops here.
    if (!gm || gm->LocalPlayerTeam() == Team::None) return;
    if (UIReferences) UIReferences->SetWaitingPlayersText("Starting Match...", true);
    Invoke("StartTime", static_cast<float>(wait));
}

void vg_RoundTime::StartTime() {
    // Sets Initialized, which lets OnFixedUpdate begin counting; the waiting text goes only after
    // that.
    GetTime(false);
    if (UIReferences) UIReferences->SetWaitingPlayersText("", false);
    net::RoomClient* c = network();
    if (m_Manager) m_Manager->SpawnPlayer(c ? GetTeamEnum(c->localPlayer()) : Team::All);
}

void vg_RoundTime::Bind() {
    using R = vg_RoundTime;
    // Invoke and InvokeRepeating find StartTime and Countdown by these strings, so renaming one
    // here means changing its call as well.
    reflect::Register<R>("vg_RoundTime")
        .base<vg_GameComponent>()
        .field("TimeText", &R::TimeText)
        .field("RoundStartSound", &R::RoundStartSound)
        .field("RoundEndSound", &R::RoundEndSound)
        .rpc("RpcStartTime", &R::RpcStartTime, reflect::RpcAuthority::Master)
        .method("StartTime", &R::StartTime)
        .method("Countdown", &R::Countdown)
        .method("FinishRound", &R::FinishRound);
}

}  // namespace orva::game
