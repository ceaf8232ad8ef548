// vg_AIShooterAgent.h -- one bot's mind: enemies and target choice, line of sight, the behaviour states
// (patrol, follow, cover, look, search), movement through the navigation-mesh agent, and the pose stream the
// master writes for every other peer.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector2.h"
#include "engine/nav/NavMeshAgent.h"
#include "game/ai/AIAgentState.h"
#include "game/ai/BotsStats.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"
#include "net/client/NetworkView.h"

namespace orva::engine {
class Animator;
class AudioSource;
}  // namespace orva::engine

namespace orva::game {

class vg_AIAnimation;
class vg_AICoverPoint;
class vg_AICovertPointManager;
class vg_AIMananger;
class vg_AIShooterHealth;
class vg_AIShooterWeapon;
class vg_DrawName;
class vg_RoundTime;

// How the bots of this device moved, over every life (for the stuck check and the sim's report).
struct BotMovementStats {
    float longestStillSeconds = 0;  // standing still while a path asked to move
    std::string longestStillBot;
    int destinationsReached = 0;
    int linksCrossed = 0;  // ladders climbed and jump pads taken
    float highestY = -1e9f;
    int lives = 0;
};

class vg_AIShooterAgent : public vg_GameComponent, public net::StreamObserver, public net::InRoomCallbacks {
  public:
    static void Bind();
    static BotMovementStats& Movement();

    // ---- designer settings ----
    engine::Handle<engine::Transform> Target;
    AIAgentState AgentState = AIAgentState::Idle;
    Team AITeam = Team::None;
    bool GetRandomTargetOnStart = true;
    float FollowRange = 10;
    float LookRange = 25;
    float PatrolRadius = 20;
    float LosseRange = 50;
    float RotationLerp = 6;
    int ObstaclesLayer = 0;
    bool DebugStates = false;
    float UpdatePlayerEach = 5;
    engine::Handle<engine::Transform> AimTarget;
    engine::Handle<engine::AudioSource> FootStepSource;
    std::vector<std::string> FootSteps;

    // ---- lifetime: this bot object's life ----
    std::vector<engine::Handle<engine::Transform>> PlayersInRoom;
    engine::Vector3 correctPlayerPos;
    engine::Quaternion correctPlayerRot;
    engine::NavMeshAgent* Agent = nullptr;
    bool death = false;
    bool personal = false;
    engine::Animator* Anim = nullptr;
    bool playerInFront = false;
    engine::Vector3 finalPosition;
    float lastPathTime = 0;
    float defaultSpeed = 0;
    vg_AIAnimation* AIAnim = nullptr;
    float stepTime = 0;
    engine::Vector3 vel;
    vg_AICovertPointManager* CoverManager = nullptr;
    vg_AIMananger* AIManager = nullptr;
    engine::Handle<vg_AICoverPoint> CoverPoint;
    bool ForceCoverFire = false;
    bool ObstacleBetweenTarget = false;
    float CoverTime = 0;
    bool lookToDirection = false;
    engine::Vector3 LastHitDirection;
    int SwitchCoverTimes = 0;
    float lookTime = 0;
    bool strafing = false;
    bool randomOnStartTake = false;
    float strafingTime = 0;
    engine::Vector2 strafingPosition;
    bool AllOrNothing = false;
    vg_RoundTime* TimeManager = nullptr;
    vg_AIShooterWeapon* AIWeapon = nullptr;
    vg_AIShooterHealth* AIHealth = nullptr;
    vg_DrawName* DrawName = nullptr;
    GameMode m_GameMode = GameMode::FFA;
    float time = 0, delta = 0;
    engine::Transform* m_Transform = nullptr;
    float nextEnemysCheck = 0;
    BotsStats BotStat;
    std::vector<int> DebugPath;
    // Movement health, for the stuck check: seconds standing still while a path asks to move.
    float StillSeconds = 0;
    float LongestStillSeconds = 0;
    int DestinationsReached = 0;
    float HighestY = -1e9f;

    const std::string& AIName() const { return aiName_; }
    void setAIName(const std::string& name);

    // ---- operations ----
    void Init();
    engine::Vector3 TargetPosition() const;
    float TargetDistance() const;
    engine::Transform* GetNearestPlayer() const;
    std::vector<engine::Transform*> AllPlayers();
    float Speed() const;
    void setSpeed(float s);
    void OnGetHit(engine::Vector3 pos);
    void CheckTargets();
    void KillTheTarget(engine::Transform* t);
    bool CanCover(float inTimePassed) const;
    void ApplyMasterInfo(const std::vector<BotsStats>& stats);
    void OnBotStatUpdate(const BotsStats& stat);
    void OnLocalSpawn();
    void OnNetworkPlayerConnected(const net::Player& newPlayer);
    // This peer drives the bot (the master: bots are room objects).
    bool Controls() const;
    int ViewID() const;

    // ---- remote calls ----
    void SyncTargetAI(int view);
    void ResetTarget();
    void DestroyRpc(engine::Vector3 position);

    // ---- decisions (public so a test can drive one step) ----
    void UpdateList();
    void SearchPlayers();
    void GetTarget(engine::Transform* t);
    void CheckEnemysDistances();
    void CalculateAngle();
    void TargetControll();
    void OnTargetInSight(bool overrideCover);
    void OnCovering();
    bool Cover(bool overridePoint, bool toTarget);
    void SwichCover();
    void Follow();
    void Look();
    void LookToHitDirection();
    void RandomPatrol(bool precision);
    void SetCrouch(bool c);
    void ResetStrafing();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnSlowUpdate() override;
    void OnWriteState(net::StateStreamWriter& stream) override;
    void OnReadState(net::StateStreamReader& stream, const net::StreamInfo& info) override;
    void onPlayerEnteredRoom(const net::Player& p) override { OnNetworkPlayerConnected(p); }

  private:
    void Trail(int code);
    void SetDestination(engine::Vector3 p);
    void TurnToward(engine::Vector3 point);
    void Fire(int reason);
    bool RoundFinished() const;
    void ReadIdentity();
    void TrackMovement();
    void FootStep();
    engine::Task DeathPresentation(engine::Vector3 position, double sentAt);
    static bool IsDead(const engine::Transform* t);

    std::string aiName_;
    float nextListAt_ = 0;
    bool subscribed_ = false;
    EventToken statToken_, spawnToken_, masterToken_;
    net::RoomClient* client_ = nullptr;
    engine::Vector3 lastPos_;
    bool moved_ = false;
    bool crouch_ = false;
    bool wasControlling_ = false;
    bool hadPath_ = false;
    int linksSeen_ = 0;
};

}  // namespace orva::game
