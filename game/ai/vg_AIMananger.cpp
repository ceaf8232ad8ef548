/*
 * Fills a room with bots, respawns them and keeps their score records alike on all peers. On the
 * master, Start leads through FillRoom and SpawnBot to Create; OnBotDeath queues a dead bot, and a
 * delayed SpawnPendingBot replaces it under the same name. Records are found by name: the Set and
 * Delete methods change BotsStatistics here and send a command that SyncBotStat applies elsewhere,
 * while a newcomer gets the whole list through SyncAllBotsStats. The scoreboard reads board_,
 * which must be rebuilt when a record comes or goes and refreshed when its numbers change.
 */
#include "game/ai/vg_AIMananger.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_UIReferences.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

struct AiManagerStatics {
    engine::Handle<vg_AIMananger> instance;
    vg_AIMananger::EEvent masterStats;
    vg_AIMananger::StatEvent statUpdate;
};

// The manager handle and both events live in the world, so each world has its own set; a current
// world must exist before this is called.
AiManagerStatics& Statics() { return engine::World::Current()->Static<AiManagerStatics>(); }

constexpr size_t kMaxRecords = 64;  // the scoreboard's mirror never reallocates below this

}  // namespace

void vg_AIMananger::Bind() {
    using M = vg_AIMananger;
    // The quoted names are the ones used by Invoke, RPC and RpcTo below, so renaming one here
    // means changing it there as well.
    reflect::Register<M>("vg_AIMananger")
        .base<vg_NetworkHelper>()
        .field("NumberOfBots", &M::NumberOfBots)
        .field("GameManager", &M::GameManager)
        .field("RoomSettings", &M::RoomSettings)
        .method("SpawnPendingBot", &M::SpawnPendingBot)
        .method("SpawnOrphans", &M::SpawnOrphans)
        // Kills may come from a player's peer (a bot killed its character); the receiver checks the rest.
        .rpc("SyncBotStat", &M::SyncBotStat, reflect::RpcAuthority::Anyone)
        .rpc("SyncAllBotsStats", &M::SyncAllBotsStats, reflect::RpcAuthority::Master);
}

vg_AIMananger* vg_AIMananger::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    AiManagerStatics& s = Statics();
    // The scene is searched only while the handle is empty; later calls return the cached manager.
    if (!s.instance) s.instance = w->FindObjectOfType<vg_AIMananger>();
    return s.instance.get();
}

vg_AIMananger::EEvent& vg_AIMananger::OnMaterStatsReceived() { return Statics().masterStats; }
vg_AIMananger::StatEvent& vg_AIMananger::OnBotStatUpdate() { return Statics().statUpdate; }

// ---- lifecycle ----

void vg_AIMananger::Awake() {
    if (!GameManager) GameManager = vg_GameManager::Instance();
    if (!RoomSettings && GameManager) RoomSettings = GameManager->GetComponent<vg_RoomSettings>();
    if (!RoomSettings) RoomSettings = vg_RoomSettings::Instance();
    // A private copy, because TakeName removes each name it hands out.
    BotsNames.assign(vg_GameTexts::RandomNames.begin(), vg_GameTexts::RandomNames.end());
    board_.reserve(kMaxRecords);
    ReadRoom();
}

void vg_AIMananger::OnEnable() {
    client_ = network();
    // The client is remembered so that OnDisable unregisters from the same one, even if network()
    // returns something else by then.
    if (client_) client_->addCallbackTarget(this);
    // The callback captures this, so OnDisable must clear it before the manager goes away. With no
    // records it returns a default BotLeader.
    if (RoomSettings)
        RoomSettings->BestBot = [this] {
            BotLeader l;
            if (const BotsStats* b = GetBotWithMoreKills()) l = {true, b->Name, b->Kills};
            return l;
        };
}

void vg_AIMananger::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    if (RoomSettings) RoomSettings->BestBot = nullptr;
}

void vg_AIMananger::OnDestroy() {
    // Running this a second time after a normal disable does no harm: client_ is already null and
    // BestBot is just cleared again.
    OnDisable();
    // The interface holds a bare pointer to board_, which dies with this object. It is cleared
    // only if it still points here, so another manager's list stays in place.
    if (vg_UIReferences* ui = vg_UIReferences::Instance(); ui && ui->BotRecords == &board_) ui->BotRecords = nullptr;
}

void vg_AIMananger::ReadRoom() {
    net::RoomClient* c = network();
    if (!c || !c->inRoom() || !c->room()) return;
    const auto& props = c->room()->customProperties;
    auto it = props.find(std::string(PropertiesKeys::WithBotsKey));
    const bool* on = it == props.end() ? nullptr : it->second.tryGet<bool>();
    // A missing property, or one that is not a bool, counts as bots off.
    botsActive_ = on && *on;
    NumberOfBots = c->room()->maxPlayers;
}

bool vg_AIMananger::isMaster() const {
    net::RoomClient* c = network();
    return c && c->inRoom() && c->isMasterClient();
}

void vg_AIMananger::Start() {
    ReadRoom();
    if (isMaster()) FillRoom();
}

// The room's places and its bots, once, on the master that opens the scene.
void vg_AIMananger::FillRoom() {
    if (filled_) return;
    filled_ = true;
    // The places are made even when bots are off. The halves are whole numbers: 10 gives five
    // places a side, 5 gives two a side and so four bots.
    bool teams = !isOneTeamMode() && NumberOfBots > 1;
    if (teams)
        for (int i = 0; i < NumberOfBots / 2; ++i) {
            Team1PlayersSlots.push_back({});
            Team2PlayersSlots.push_back({});
        }
    if (!BotsActive()) return;
    if (teams) {
        for (int i = 0; i < NumberOfBots / 2; ++i) SpawnBot(nullptr, Team::Delta);
        for (int i = 0; i < NumberOfBots / 2; ++i) SpawnBot(nullptr, Team::Recon);
    } else if (isOneTeamMode()) {
        for (int i = 0; i < NumberOfBots; ++i) SpawnBot(nullptr, Team::None);
    }
}

std::string vg_AIMananger::TakeName() {
    // More bots than names: numbered names keep them unique.
    if (BotsNames.empty()) return "Bot" + std::to_string(BotsStatistics.size() + 1);
    // The name leaves the list at once, so no later bot can draw the same entry.
    int i = world().random().Range(0, static_cast<int>(BotsNames.size()));
    std::string name = BotsNames[static_cast<size_t>(i)];
    BotsNames.erase(BotsNames.begin() + i);
    return name;
}

void vg_AIMananger::SpawnBot(vg_AIShooterAgent* agent, Team team) {
    if (!isMaster() || !session()) return;
    // With an agent this is a respawn. In team modes the bot must still get a place in its team;
    // if it does not, its record is removed and no new object is made.
    if (agent && !isOneTeamMode()) {
        if (agent->AITeam == Team::None) world().log().Error("This bot has not team");
        if (!CheckPlayerSlot(agent, agent->AITeam)) {
            RemoveStat(agent->AIName());
            return;
        }
    }
    if (agent) {
        Create(agent->AIName(), agent->AITeam, true);
        return;
    }
    // A new bot is created before its place is claimed, since CheckPlayerSlot takes the agent
    // itself.
    vg_AIShooterAgent* bot = Create(TakeName(), team, false);
    if (bot) CheckPlayerSlot(bot, team);
}

vg_AIShooterAgent* vg_AIMananger::Create(const std::string& name, Team team, bool respawn) {
    vg_GameManager* gm = GameManager ? GameManager.get() : vg_GameManager::Instance();
    engine::Transform* point = nullptr;
    if (gm) point = isOneTeamMode() ? gm->GetAnSpawnPoint() : gm->GetAnTeamSpawnPoint(team, true);
    vg_GameData* data = vg_GameData::Instance();
    // Only Recon uses the second template; Delta and the teamless bots of one-team modes share the
    // first. Without game data the fixed template names are used.
    engine::GameObject* tmpl =
        data ? (team == Team::Recon ? data->BotTeam2.get() : data->BotTeam1.get()) : nullptr;
    std::string templateName = tmpl ? tmpl->name() : (team == Team::Recon ? "BotTeam2" : "BotTeam1");
    engine::Vector3 pos = point ? point->position() : engine::Vector3();
    engine::Quaternion rot = point ? point->rotation() : engine::Quaternion::identity();
    // Bots belong to the room, so they outlive the master that made them; name and team travel with them.
    engine::GameObject* go = session()->Instantiate(
        templateName, pos, rot, {net::Value(name), net::Value(static_cast<int32_t>(team))}, true);
    auto* bot = go ? go->GetComponent<vg_AIShooterAgent>() : nullptr;
    if (!bot) {
        world().log().Error("Bot template " + templateName + " has no vg_AIShooterAgent");
        // The object already exists in the session by now, so it is destroyed there before giving
        // up.
        if (go) session()->Destroy(go);
        return nullptr;
    }
    bot->AITeam = team;
    bot->setAIName(name);
    int view = bot->ViewID();
    // A respawned bot keeps its kills, deaths and score; only the view id changes, and command 3
    // tells the other peers. A new bot starts an empty record, which also needs a new scoreboard
    // row.
    if (respawn) {
        if (BotsStats* s = FindStat(name)) {
            s->ViewID = view;
            bot->BotStat = *s;
        }
        Send(name, view, 3);
    } else {
        BotsStats s;
        s.Name = name;
        s.Team = team;
        s.ViewID = view;
        BotsStatistics.push_back(s);
        bot->BotStat = s;
        RebuildBoard();
    }
    // Init comes after team, name and BotStat are set, so it can rely on them.
    bot->Init();
    vg_EventHandler::OnRemoteActorChange(bot->transform(), true, false);
    Track(bot);
    return bot;
}

void vg_AIMananger::Track(vg_AIShooterAgent* agent) {
    // Both lists grow together because GetOtherBots pairs them by index: the aim point at i must
    // belong to the bot at i.
    AllBots.push_back(agent);
    AllBotsTransforms.push_back(agent->AimTarget ? agent->AimTarget.get() : agent->transform());
}

void vg_AIMananger::OnBotDeath(vg_AIShooterAgent* agent) {
    for (size_t i = 0; i < AllBots.size(); ++i)
        if (AllBots[i].get() == agent) {
            AllBots.erase(AllBots.begin() + static_cast<long>(i));
            AllBotsTransforms.erase(AllBotsTransforms.begin() + static_cast<long>(i));
            break;
        }
    std::erase_if(AllBots, [](const auto& h) { return !h; });
    // The dead bot has left the list by now, so only the remaining bots recheck their targets.
    for (auto& b : AllBots) b->CheckTargets();
    SpawningBots.push_back(agent);
    vg_GameData* data = vg_GameData::Instance();
    // Each death queues one agent and schedules one call, and each call takes one agent from the
    // front, so bots return in the order they died. The delay is 5 when there is no game data.
    Invoke("SpawnPendingBot", data ? data->PlayerRespawnTime : 5.0f);
}

void vg_AIMananger::SpawnPendingBot() {
    if (SpawningBots.empty()) return;
    engine::Handle<vg_AIShooterAgent> dead = SpawningBots.front();
    SpawningBots.erase(SpawningBots.begin());
    // The entry has already been taken off the queue, so a peer that is no longer master drops it
    // without spawning.
    if (!dead || !isMaster()) return;
    SpawnBot(dead.get(), dead->AITeam);
    // The old object goes last because SpawnBot still reads its name and team. If the session does
    // not destroy it, the world does so locally.
    if (session() && !session()->Destroy(dead->gameObject())) world().Destroy(dead->gameObject());
}

std::vector<engine::Transform*> vg_AIMananger::GetOtherBots(engine::Transform* bot, Team team) const {
    std::vector<engine::Transform*> out;
    engine::Transform* askerRoot = bot ? bot->root() : nullptr;
    bool ffa = const_cast<vg_AIMananger*>(this)->isOneTeamMode();
    for (size_t i = 0; i < AllBotsTransforms.size() && i < AllBots.size(); ++i) {
        engine::Transform* t = AllBotsTransforms[i].get();
        vg_AIShooterAgent* a = AllBots[i].get();
        if (!t || !a) continue;
        engine::Transform* root = t->root();
        // Roots are compared because an aim point may be a child of the bot, and the asker must
        // not find itself. A root with "die" in its name is left out as well.
        if (root == askerRoot || root->gameObject()->name().find("die") != std::string::npos) continue;
        // In team modes bots of the asker's team and teamless bots are no candidates; in one-team
        // mode this filter is off.
        if (!ffa && (a->AITeam == team || a->AITeam == Team::None)) continue;
        out.push_back(t);
    }
    return out;
}

vg_AIShooterAgent* vg_AIMananger::GetBot(int viewID) const {
    for (const auto& b : AllBots)
        if (b && b->ViewID() == viewID) return b.get();
    return nullptr;
}

// ---- records ----

BotsStats* vg_AIMananger::FindStat(const std::string& name) {
    // The pointer leads into the vector, so it must not be kept across adding or removing a
    // record.
    for (BotsStats& s : BotsStatistics)
        if (s.Name == name) return &s;
    return nullptr;
}

void vg_AIMananger::RemoveStat(const std::string& name) {
    auto it = std::find_if(BotsStatistics.begin(), BotsStatistics.end(), [&](auto& s) { return s.Name == name; });
    if (it == BotsStatistics.end()) return;
    BotsStatistics.erase(it);
    RebuildBoard();
}

void vg_AIMananger::Send(const std::string& name, int value, int cmd) {
    net::NetworkView* v = networkView();
    net::RoomClient* c = network();
    // The call goes to the others only, as the sender has already changed its own record; sending
    // it to itself would count a kill twice.
    if (v && c && c->inRoom())
        v->RPC("SyncBotStat", net::RpcTarget::Others,
               {net::Value(name), net::Value(int32_t(value)), net::Value(static_cast<uint8_t>(cmd))});
}

void vg_AIMananger::SetBotKill(const std::string& killer) {
    BotsStats* s = FindStat(killer);
    if (!s) return;
    vg_GameData* data = vg_GameData::Instance();
    ++s->Kills;
    s->Score += data ? data->ScoreReward.ScorePerKill : 0;
    // The board is brought up to date before CheckScore runs, so both see the new kill.
    RefreshBoard();
    Send(killer, 0, 0);
    if (RoomSettings) RoomSettings->CheckScore();
}

void vg_AIMananger::SetBotDeath(const std::string& killed) {
    BotsStats* s = FindStat(killed);
    if (!s) return;
    ++s->Deaths;
    RefreshBoard();
    Send(killed, 0, 1);
}

void vg_AIMananger::DeleteBot(const std::string& Name) {
    if (!FindStat(Name)) return;
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->RemoveUIBot(Name);
    RemoveStat(Name);
    Send(Name, 0, 2);
}

const BotsStats* vg_AIMananger::GetBotWithMoreKills() const {
    const BotsStats* best = nullptr;
    // A tie keeps the earlier record: with kills 3, 5, 5 the second one leads. The result is null
    // only when there are no records.
    for (const BotsStats& s : BotsStatistics)
        if (!best || s.Kills > best->Kills) best = &s;
    return best;
}

// Who may change a record: the master for everything; a player's peer only for the kill its own character's
// death gave a bot (once per character).
bool vg_AIMananger::MayChange(int cmd, const std::string& botName) const {
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    net::RoomClient* c = network();
    // No current remote call means the change comes from this peer's own code, which is allowed.
    if (!rpc || !c) return true;
    const net::Player* master = c->masterClient();
    if (master && rpc->sender == master->actorNumber) return true;
    // Command 0 is the kill; deaths, removals and new view ids are accepted from the master alone.
    if (cmd != 0) return false;
    for (vg_PlayerDamageManager* m : const_cast<vg_AIMananger*>(this)->world().FindObjectsOfType<vg_PlayerDamageManager>(true)) {
        net::NetworkView* v = m->networkView();
        // The owner's health and its copy's here may part by a few points, so the copy may still stand after
        // the bot's fatal hit, or have fallen to an earlier one: either way the owner's death is credited.
        if (!v || v->ownerActor() != rpc->sender || !(m->dead || m->m_LastShot == botName)) continue;
        if (std::find(creditedDeaths_.begin(), creditedDeaths_.end(), v->viewId()) != creditedDeaths_.end()) continue;
        // Granting a kill uses up this character's view id, so a yes has a side effect: asking
        // twice for the same death gives true, then false.
        const_cast<vg_AIMananger*>(this)->creditedDeaths_.push_back(v->viewId());
        return true;
    }
    return false;
}

void vg_AIMananger::SyncBotStat(const std::string& botName, int value, int cmd) {
    // The name is looked up before MayChange, so an unknown bot does not use up a character's one
    // credit.
    BotsStats* s = FindStat(botName);
    if (!s) return;
    if (!MayChange(cmd, botName)) {
        world().log().Warning("SyncBotStat refused for " + botName + " (command " + std::to_string(cmd) + ")");
        return;
    }
    vg_GameData* data = vg_GameData::Instance();
    // The commands are 0 for a kill, 1 for a death, 2 for a removal and 3 for a new view id in
    // value; the senders use the same numbers. Anything else is ignored.
    switch (cmd) {
        case 0:
            ++s->Kills;
            s->Score += data ? data->ScoreReward.ScorePerKill : 0;
            RefreshBoard();
            if (RoomSettings) RoomSettings->CheckScore();
            break;
        case 1:
            ++s->Deaths;
            RefreshBoard();
            break;
        case 2:
            if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->RemoveUIBot(botName);
            RemoveStat(botName);
            world().log().Info("bot remove");
            break;
        case 3: {
            s->ViewID = value;
            // Handlers get a copy, so one that adds or removes records cannot invalidate what it
            // is reading.
            BotsStats copy = *s;
            if (OnBotStatUpdate().HasHandlers()) OnBotStatUpdate().Invoke(copy);
            break;
        }
        default:
            break;
    }
}

void vg_AIMananger::OnPlayerEnter(const net::Player& player) {
    // Only the master answers, and only to the newcomer, so the list arrives once and the other
    // peers keep theirs.
    if (!isMaster() || player.isLocal) return;
    if (net::NetworkView* v = networkView())
        v->RpcTo("SyncAllBotsStats", player.actorNumber, {net::Value(FormatBotsStats(BotsStatistics))});
}

void vg_AIMananger::SyncAllBotsStats(const std::string& stats) {
    // The rows go first, while the old names are still known; the received list then replaces the
    // records entirely rather than merging with them.
    if (vg_UIReferences* ui = vg_UIReferences::Instance())
        for (const BotsStats& s : BotsStatistics) ui->RemoveUIBot(s.Name);
    BotsStatistics.clear();
    if (!ParseBotsStats(stats, BotsStatistics)) world().log().Warning("SyncAllBotsStats: malformed entries dropped");
    // A longer list is cut to the number of rows the board can hold.
    if (BotsStatistics.size() > kMaxRecords) BotsStatistics.resize(kMaxRecords);
    world().log().Info("Received bot info count: " + std::to_string(BotsStatistics.size()));
    RebuildBoard();
    if (OnMaterStatsReceived().HasHandlers()) OnMaterStatsReceived().Invoke(BotsStatistics);
}

// ---- scoreboard mirror ----

void vg_AIMananger::RebuildBoard() {
    vg_UIReferences* ui = vg_UIReferences::Instance();
    // The old rows are removed by the names in board_, so this has to happen before it is cleared.
    if (ui)
        for (const BotScoreRecord& b : board_) ui->RemoveUIBot(b.Name);
    board_.clear();
    for (const BotsStats& s : BotsStatistics) {
        // The board stops at its reserved size, so filling it does not move its storage: with 70
        // records the first 64 are shown.
        if (board_.size() == kMaxRecords) break;
        board_.push_back({s.Name, s.Kills, s.Deaths, s.Score, s.Team});
    }
    if (!ui) return;
    ui->BotRecords = &board_;
    ui->botsScoreInstance = false;
}

void vg_AIMananger::RefreshBoard() {
    // Numbers are changed in place and matched by name, so rows keep their position and address. A
    // row whose record is gone keeps its last values until the next rebuild.
    for (BotScoreRecord& b : board_)
        if (const BotsStats* s = FindStat(b.Name)) b.Kills = s->Kills, b.Deaths = s->Deaths, b.Score = s->Score;
}

}  // namespace orva::game
