/*
 * Collects kill and event lines from all peers into the HUD's feed and shows the local player's
 * own kills as notices. Local events come in through vg_EventHandler; feed lines go out as a
 * remote call that runs on every peer, this one included, or are added directly when it cannot be
 * sent. Notices stay on this peer: in Individual mode they wait in a queue whose front is the one
 * on screen, and HideNotice must finish before the next appears.
 */
#include "game/match_features/vg_KillFeed.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_UIReferences.h"
#include "game/match_features/vg_LocalKillUI.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
constexpr int kEventGunID = KillFeed::EventGunID;
// Travels in the isHeatShot argument; as it is not 1, an event line is not marked as a HeatShot.
constexpr int kEventKind = 20;
}  // namespace

void vg_KillFeed::Bind() {
    using K = vg_KillFeed;
    reflect::Register<K>("vg_KillFeed")
        .base<vg_NetworkHelper>()
        .field("m_LocalKillDisplay", &K::m_LocalKillDisplay)
        .field("IndividualShowTime", &K::IndividualShowTime)
        .field("SelfColor", &K::SelfColor)
        // Every peer posts its own kills and events; the line only names players and texts.
        .rpc("AddNewKillFeed", &K::AddNewKillFeed, reflect::RpcAuthority::Anyone)
        .method("HideNotice", &K::HideNotice);
}

vg_KillFeed* vg_KillFeed::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_KillFeed>() : nullptr;
}

void vg_KillFeed::Start() {
    net::RoomClient* c = network();
    if (!c || !c->inRoom() || !networkView()) return;
    // Sent to the others only, so a player does not see the line about joining in his own feed.
    // The empty team leaves the line without team colors.
    networkView()->RPC("AddNewKillFeed", net::RpcTarget::Others,
                       {net::Value(c->nickName()), net::Value(std::string(vg_GameTexts::JoinedInMatch)),
                        net::Value(std::string()), net::Value(std::string()),
                        net::Value(int32_t(kEventGunID)), net::Value(int32_t(kEventKind))});
}

void vg_KillFeed::OnEnable() {
    // The handlers capture this, so the tokens are kept for OnDisable to remove them; a handler
    // left behind could call into a destroyed object.
    feedToken_ = vg_EventHandler::OnKillFeed().Add([this](const std::string& a, const std::string& b,
                                                          const std::string& c, const std::string& d, int e,
                                                          int f) { OnKillFeed(a, b, c, d, e, f); });
    killToken_ = vg_EventHandler::OnKill().Add([this](const LocalKillInfo& k) { NewLocalKill(k); });
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_KillFeed::OnDisable() {
    vg_EventHandler::OnKillFeed().Remove(&feedToken_);
    vg_EventHandler::OnKill().Remove(&killToken_);
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

void vg_KillFeed::OnKillFeed(const std::string& t_Killer, const std::string& t_Killed,
                             const std::string& t_HowKill, const std::string& t_team, int t_GunID,
                             int isHeatShot) {
    // The order must match the parameters of AddNewKillFeed, which receives these values on every
    // peer.
    net::ValueArray args{net::Value(t_Killer), net::Value(t_Killed),         net::Value(t_HowKill),
                         net::Value(t_team),   net::Value(int32_t(t_GunID)), net::Value(int32_t(isHeatShot))};
    net::RoomClient* c = network();
    // Offline or without the feed's networked object the line is only shown here.
    if (!c || !c->inRoom() || !networkView() ||
        !networkView()->RPC("AddNewKillFeed", net::RpcTarget::All, args))
        AddNewKillFeed(t_Killer, t_Killed, t_HowKill, t_team, t_GunID, isHeatShot);
}

void vg_KillFeed::AddNewKillFeed(const std::string& t_Killer, const std::string& t_Killed,
                                 const std::string& t_HowKill, const std::string& m_team, int t_GunID,
                                 int isHeatShot) {
    KillFeed line;
    // A line without a killer is shown under the server's name.
    line.Killer = t_Killer.empty() ? std::string(vg_GameTexts::ServerMesagge) : t_Killer;
    line.Killed = t_Killed;
    line.HowKill = t_HowKill;
    line.HeatShot = isHeatShot == 1;
    line.GunID = t_GunID;
    // Free-for-all lines keep the default colors of KillFeed, as there are no teams to tell apart.
    if (GetGameMode() != GameMode::FFA) {
        vg_GameData* data = vg_GameData::Instance();
        engine::Color one = data ? data->Team1Color : engine::Color(1, 1, 1, 1);
        engine::Color two = data ? data->Team2Color : engine::Color(1, 1, 1, 1);
        // m_team is the killer's team, and the victim gets the other team's color: for "Delta" the
        // killer gets Team1Color and the killed Team2Color. Any other team text leaves both at
        // their defaults.
        if (m_team == "Delta" || m_team == "Recon") {
            line.KillerColor = m_team == "Delta" ? one : two;
            line.KilledColor = m_team == "Delta" ? two : one;
            // Must follow the team colors, because it overwrites them where the local player's
            // name appears.
            std::string me = LocalName();
            if (t_Killer == me) line.KillerColor = SelfColor;
            if (t_Killed == me) line.KilledColor = SelfColor;
        }
    }
    Show(line);
}

void vg_KillFeed::Show(const KillFeed& line) {
    Lines.push_back(line);
    // One line goes in per call, so removing at most one is enough to hold the bound.
    if (Lines.size() > kMaxKept) Lines.pop_front();
    ++Shown;
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->SetKillFeed(line);
}

// Built on each peer from the room's own callback, since the player who left can no longer send a
// line.
void vg_KillFeed::onPlayerLeftRoom(const net::Player& p) {
    KillFeed line;
    line.Killer = p.nickName.empty() ? std::string(vg_GameTexts::ServerMesagge) : p.nickName;
    line.HowKill = std::string(vg_GameTexts::LeftOfMatch);
    line.GunID = kEventGunID;
    Show(line);
}

// ---- local kill notices ----

void vg_KillFeed::NewLocalKill(const LocalKillInfo& localKill) {
    // The Multiple display shows every kill at once: its rows need no turn in the queue.
    if (m_LocalKillDisplay == LocalKillDisplay::Multiple) {
        ShowNotice(localKill);
        return;
    }
    // Read before the push: an empty queue means that no notice is on screen and this one can
    // start now. With kills A, B and C in quick succession, A shows at once while B and C wait
    // behind it.
    bool idle = localKillsQueque.empty();
    localKillsQueque.push_back(localKill);
    if (idle) ShowNotice(localKill);
}

// The front is the notice that just ended; it stays queued while visible so that new kills find
// the queue busy. The empty checks make a call without a queued notice harmless.
void vg_KillFeed::LocalDisplayDone() {
    if (!localKillsQueque.empty()) localKillsQueque.erase(localKillsQueque.begin());
    if (!localKillsQueque.empty()) ShowNotice(localKillsQueque.front());
}

void vg_KillFeed::ShowNotice(const LocalKillInfo& info) {
    ++NoticesShown;
    vg_UIReferences* ui = vg_UIReferences::Instance();
    vg_LocalKillUI* widget = ui ? ui->SetLocalKillFeed(info, m_LocalKillDisplay) : nullptr;
    // Started even without a widget: the task then only waits and moves the queue on, which would
    // otherwise stop at this entry.
    if (m_LocalKillDisplay == LocalKillDisplay::Individual) StartTask(HideNotice(widget));
}

engine::Task vg_KillFeed::HideNotice(engine::Handle<vg_LocalKillUI> widget) {
    co_await engine::WaitForSeconds(IndividualShowTime);
    // The widget may be gone after a wait, so it is tested each time. Hide returns how long to
    // wait before the object is switched off.
    float hide = widget ? widget->Hide() : 0;
    co_await engine::WaitForSeconds(hide);
    if (widget) widget->gameObject()->SetActive(false);
    // Must come last, as it shows the next notice, which may use the same widget.
    LocalDisplayDone();
}

}  // namespace orva::game
