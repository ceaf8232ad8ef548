// vg_AIMananger.h -- the scene's bot manager: fills a room with bots on the master client, respawns them,
// gives a bot's place to a player who joins its team, keeps every bot's score record on every peer, and
// carries the bots on when the master client changes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "game/ai/BotsStats.h"
#include "game/core/Event.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/match/vg_PlayerScoreboardUI.h"
#include "net/client/RoomClient.h"

namespace orva::game {

class vg_AIShooterAgent;
class vg_GameManager;
class vg_RoomSettings;

// A place of a team: held by a real player (nick name), by a bot (its name), or free.
struct PlayersSlots {
    std::string Player;
    std::string Bot;
    bool isFree() const { return Player.empty() && Bot.empty(); }
};

class vg_AIMananger : public vg_NetworkHelper, public net::InRoomCallbacks {
  public:
    static void Bind();
    static vg_AIMananger* Instance();

    using EEvent = Event<const std::vector<BotsStats>&>;
    using StatEvent = Event<const BotsStats&>;
    static EEvent& OnMaterStatsReceived();
    static StatEvent& OnBotStatUpdate();

    // ---- lifetime: the scene ----
    int NumberOfBots = 5;
    // Master only: the living bots this peer drives, their aim points in the same order, the dead waiting.
    std::vector<engine::Handle<vg_AIShooterAgent>> AllBots;
    std::vector<engine::Handle<engine::Transform>> AllBotsTransforms;
    std::vector<engine::Handle<vg_AIShooterAgent>> SpawningBots;
    std::vector<PlayersSlots> Team1PlayersSlots;  // Delta
    std::vector<PlayersSlots> Team2PlayersSlots;  // Recon
    // Every peer.
    std::vector<BotsStats> BotsStatistics;
    std::vector<std::string> BotsNames;
    engine::Handle<vg_GameManager> GameManager;
    engine::Handle<vg_RoomSettings> RoomSettings;

    bool BotsActive() const { return botsActive_; }

    // ---- bots (master) ----
    void SpawnBot(vg_AIShooterAgent* agent, Team team);
    bool CheckPlayerSlot(vg_AIShooterAgent* agent, Team team);
    bool hasSpaceInTeam(Team team) const;
    bool hasSpaceInTeamForBot(Team team) const;
    void OnBotDeath(vg_AIShooterAgent* agent);
    void SpawnPendingBot();
    std::vector<engine::Transform*> GetOtherBots(engine::Transform* bot, Team team) const;
    vg_AIShooterAgent* GetBot(int viewID) const;

    // ---- records (every peer) ----
    void SetBotKill(const std::string& killer);
    void SetBotDeath(const std::string& killed);
    void DeleteBot(const std::string& Name);
    const BotsStats* GetBotWithMoreKills() const;
    BotsStats* FindStat(const std::string& name);

    // ---- remote calls ----
    void SyncBotStat(const std::string& botName, int value, int cmd);
    void SyncAllBotsStats(const std::string& stats);

    void OnPlayerEnter(const net::Player& player);
    void OnNetworkPlayerPropertiesChanged(const net::Player& player, const net::ValueTable& changedProps);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;

    void onPlayerEnteredRoom(const net::Player& p) override { OnPlayerEnter(p); }
    void onPlayerPropertiesUpdate(const net::Player& p, const net::ValueTable& changed) override {
        OnNetworkPlayerPropertiesChanged(p, changed);
    }
    void onMasterClientSwitched(const net::Player& newMaster) override;

  private:
    bool isMaster() const;
    void ReadRoom();
    void FillRoom();
    void Send(const std::string& name, int value, int cmd);
    std::vector<PlayersSlots>& SlotsOf(Team team);
    const std::vector<PlayersSlots>& SlotsOf(Team team) const;
    std::string TakeName();
    void Track(vg_AIShooterAgent* agent);
    void RemoveStat(const std::string& name);
    void TakeOver();
    void SpawnOrphans();
    // Creates a bot object for a record; respawn keeps the record and tells the other peers the new object.
    vg_AIShooterAgent* Create(const std::string& name, Team team, bool respawn);
    bool MayChange(int cmd, const std::string& botName) const;
    // The scoreboard reads bot rows from a list of its own record type; rebuilt when records come or go.
    void RebuildBoard();
    void RefreshBoard();

    bool botsActive_ = false;
    bool filled_ = false;
    std::vector<BotScoreRecord> board_;
    std::vector<int> creditedDeaths_;
    std::vector<BotsStats> orphans_;  // records the previous master left without a bot object  // characters whose death already gave their bot killer a kill
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
