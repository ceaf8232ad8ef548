// vg_GameManager.h -- the in-room match controller: team spawn, match state replication, waiting for
// players, the list of characters present and the disconnect path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_SpawnPoint.h"
#include "net/client/RoomClient.h"

namespace orva::game {

// One character (player or bot) that announced itself on this peer.
struct SceneActors {
    std::string Name;
    engine::Handle<engine::Transform> Actor;
    engine::Handle<net::NetworkView> ActorView;
    bool isRealPlayer = true;
    bool isAlive = true;
};

// Values the whole device shares for the current scene (world-local statics).
struct GameManagerStatics {
    int m_view = -1;
    bool isAlive = false;
    int SuicideCount = 0;
    bool Joined = false;
    engine::Handle<vg_GameManager> instance;
};

class vg_GameManager : public vg_NetworkHelper,
                       public net::ConnectionCallbacks,
                       public net::MatchmakingCallbacks,
                       public net::InRoomCallbacks {
  public:
    static void Bind();
    static GameManagerStatics& Statics();
    static vg_GameManager* Instance();

    // ---- lifetime: the match (this scene) ----
    engine::Handle<engine::GameObject> OurPlayer;
    engine::Handle<engine::GameObject> m_RoomCamera;
    std::vector<engine::Handle<engine::Transform>> AllSpawnPoints;
    std::vector<engine::Handle<engine::Transform>> ReconSpawnPoint;
    std::vector<engine::Handle<engine::Transform>> DeltaSpawnPoint;
    int currentReconSpawnPoint = 0;
    int currentDeltaSpawnPoint = 0;
    bool EnterInGamePlay = false;
    bool GameFinish = false;
    std::vector<SceneActors> OthersActorsInScene;
    SceneActors LocalActor;
    MatchState GameMatchState = MatchState::Starting;
    int WaitingPlayersAmount = 0;
    float StartPlayTime = 0;

    int Headshots() const { return headshots_; }
    void setHeadshots(int v) { headshots_ = v; }
    Team LocalPlayerTeam() const { return localPlayerTeam_; }
    bool isEnterinGamePlay() const { return EnterInGamePlay; }
    float PlayedTime() const;
    SceneCamera* CameraRendered() const;
    void setCameraRendered(SceneCamera* camera);

    // ---- spawning ----
    void SpawnPlayer(Team t_team);
    void SpawnPlayerIfAlreadyInstanced();
    void DestroyPlayer(bool ActiveCamera);
    void RegisterSpawnPoint(vg_SpawnPoint* point);
    engine::Transform* GetAnSpawnPoint();
    engine::Transform* GetAnTeamSpawnPoint(Team team, bool sequencial);

    // ---- match state (master decides) ----
    bool WaitForPlayers(int MinPlayers);
    // The room was created with bots (they take every empty place in a team).
    bool RoomWithBots() const;
    void SetGameState(MatchState state);
    void CheckPlayersInMatch();
    void RPCMatchState(int state);
    void RPCSyncGame(int state);

    // ---- characters present ----
    void OnRemoteActorChange(engine::Transform* trans, bool spawning, bool isRealPlayer);
    engine::Transform* FindActor(int ViewID) const;
    engine::Transform* FindActorOf(int actorNumber) const;
    const SceneActors* FindActor(const std::string& actorName) const;

    // Suicide of the local character (the in-room menu's action); the third one leaves the room.
    void Suicide();
    // The round's end and the next round's start, announced by the round timer: the manager keeps
    // its own per-round state (GameFinish) and removes the local player for the next round.
    void OnRoundFinished();
    void OnRoundReset();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // room callbacks
    void onPlayerEnteredRoom(const net::Player& p) override;
    void onPlayerLeftRoom(const net::Player& p) override;
    void onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) override;
    void onMasterClientSwitched(const net::Player& newMaster) override;
    void onDisconnected(net::ErrorCode code, const std::string& reason) override;

  private:
    void SpawnPlayerModel(Team t_team);
    bool FromMaster(const char* call, int state) const;
    void ShowWaitingPlayers();
    int PlayerCount() const;
    void Log(engine::LogLevel level, const std::string& text) const;

    int headshots_ = 0;
    Team localPlayerTeam_ = Team::None;
    engine::Handle<SceneCamera> cameraRender_;
    net::RoomClient* client_ = nullptr;  // the one this manager is a callback target of
    EventToken actorToken_;
};

}  // namespace orva::game
