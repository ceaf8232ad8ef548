// vg_AIManangerSlots.cpp -- the bot manager's team places, and what a new master client rebuilds of them.
#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/PlayerProperties.h"

namespace orva::game {

std::vector<PlayersSlots>& vg_AIMananger::SlotsOf(Team team) {
    return team == Team::Recon ? Team2PlayersSlots : Team1PlayersSlots;
}

const std::vector<PlayersSlots>& vg_AIMananger::SlotsOf(Team team) const {
    return team == Team::Recon ? Team2PlayersSlots : Team1PlayersSlots;
}

bool vg_AIMananger::hasSpaceInTeam(Team team) const {
    const auto& list = SlotsOf(team);
    return std::any_of(list.begin(), list.end(), [](const PlayersSlots& s) { return s.Player.empty(); });
}

bool vg_AIMananger::hasSpaceInTeamForBot(Team team) const {
    const auto& list = SlotsOf(team);
    return std::any_of(list.begin(), list.end(), [](const PlayersSlots& s) { return s.isFree(); });
}

bool vg_AIMananger::CheckPlayerSlot(vg_AIShooterAgent* agent, Team team) {
    if (isOneTeamMode()) return true;
    if (team != Team::Delta && team != Team::Recon) return true;
    auto& list = SlotsOf(team);
    const std::string& name = agent ? agent->AIName() : std::string();
    for (const PlayersSlots& s : list)
        if (s.Bot == name) return true;
    if (!hasSpaceInTeamForBot(team)) return false;
    for (PlayersSlots& s : list)
        if (s.isFree()) {
            s.Bot = name;
            break;
        }
    return true;
}

void vg_AIMananger::OnNetworkPlayerPropertiesChanged(const net::Player& player, const net::ValueTable& changedProps) {
    if (isOneTeamMode() || !BotsActive()) return;
    auto it = changedProps.find(std::string(PropertiesKeys::TeamKey));
    if (it == changedProps.end()) return;
    const std::string* team = it->second.tryGet<std::string>();
    if (!team || (*team != "Recon" && *team != "Delta")) return;
    auto& list = SlotsOf(*team == "Recon" ? Team::Recon : Team::Delta);
    for (const PlayersSlots& s : list)
        if (s.Player == player.nickName) return;
    for (PlayersSlots& s : list) {
        if (!s.Player.empty()) continue;
        std::string bot = s.Bot;
        DeleteBot(bot);
        s.Player = player.nickName;
        s.Bot.clear();
        return;
    }
}

// The new master drives the bots the old one made: they are room objects, so they stayed, and every peer
// holds their records. Places, the living list and the respawn queue are rebuilt from what this peer sees.
void vg_AIMananger::onMasterClientSwitched(const net::Player& newMaster) {
    if (!newMaster.isLocal) return;
    TakeOver();
}

void vg_AIMananger::TakeOver() {
    ReadRoom();
    filled_ = true;
    world().log().Info("Taking over " + std::to_string(BotsStatistics.size()) + " bot(s)");
    AllBots.clear();
    AllBotsTransforms.clear();
    SpawningBots.clear();
    orphans_.clear();
    Team1PlayersSlots.clear();
    Team2PlayersSlots.clear();
    if (!isOneTeamMode() && NumberOfBots > 1) {
        Team1PlayersSlots.resize(static_cast<size_t>(NumberOfBots / 2));
        Team2PlayersSlots.resize(static_cast<size_t>(NumberOfBots / 2));
        if (net::RoomClient* c = network())
            for (const net::Player* p : c->players()) {
                Team t = PlayerProperties::GetPlayerTeam(*p);
                if (t != Team::Delta && t != Team::Recon) continue;
                for (PlayersSlots& s : SlotsOf(t))
                    if (s.isFree()) {
                        s.Player = p->nickName;
                        break;
                    }
            }
        for (const BotsStats& r : BotsStatistics)
            for (PlayersSlots& s : SlotsOf(r.Team))
                if (s.isFree()) {
                    s.Bot = r.Name;
                    break;
                }
    }
    for (const BotsStats& r : BotsStatistics) std::erase(BotsNames, r.Name);
    std::vector<vg_AIShooterAgent*> agents = world().FindObjectsOfType<vg_AIShooterAgent>(true);
    vg_GameData* data = vg_GameData::Instance();
    float respawn = data ? data->PlayerRespawnTime : 5.0f;
    for (const BotsStats& r : BotsStatistics) {
        vg_AIShooterAgent* alive = nullptr;
        vg_AIShooterAgent* dead = nullptr;
        for (vg_AIShooterAgent* a : agents) {
            if (a->AIName() != r.Name) continue;
            (a->death ? dead : alive) = a;
        }
        if (alive) {
            Track(alive);
            alive->Init();
        } else if (dead) {
            SpawningBots.push_back(dead);
            Invoke("SpawnPendingBot", respawn);
        } else {
            orphans_.push_back(r);
        }
    }
    if (!orphans_.empty()) Invoke("SpawnOrphans", respawn);
}

void vg_AIMananger::SpawnOrphans() {
    std::vector<BotsStats> list;
    list.swap(orphans_);
    if (!isMaster()) return;
    for (const BotsStats& r : list)
        if (FindStat(r.Name)) Create(r.Name, r.Team, true);
}

}  // namespace orva::game
