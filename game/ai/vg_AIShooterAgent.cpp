#include "game/ai/vg_AIShooterAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIAnimation.h"
#include "game/ai/vg_AICovertPointManager.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/ai/vg_AIShooterWeapon.h"
#include "game/core/vg_EventHandler.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/TeamTint.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoundTime.h"
#include "game/player/vg_DrawName.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {
constexpr float kPoseBlendRate = 7;
constexpr double kFreshDeathSeconds = 2.2;
constexpr float kBodyStaysSeconds = 5;
}  // namespace

void vg_AIShooterAgent::Bind() {
    using A = vg_AIShooterAgent;
    reflect::Register<A>("vg_AIShooterAgent")
        .base<vg_GameComponent>()
        .field("AITeam", &A::AITeam)
        .field("GetRandomTargetOnStart", &A::GetRandomTargetOnStart)
        .field("FollowRange", &A::FollowRange)
        .field("LookRange", &A::LookRange)
        .field("PatrolRadius", &A::PatrolRadius)
        .field("LosseRange", &A::LosseRange)
        .field("RotationLerp", &A::RotationLerp)
        .field("ObstaclesLayer", &A::ObstaclesLayer)
        .field("DebugStates", &A::DebugStates)
        .field("UpdatePlayerEach", &A::UpdatePlayerEach)
        .field("AimTarget", &A::AimTarget)
        .field("FootStepSource", &A::FootStepSource)
        .field("FootSteps", &A::FootSteps)
        .method("ResetStrafing", &A::ResetStrafing)
        // Bots are room objects: the master is their owner and alone decides targets and deaths.
        .rpc("SyncTargetAI", &A::SyncTargetAI, reflect::RpcAuthority::Owner)
        .rpc("ResetTarget", &A::ResetTarget, reflect::RpcAuthority::Owner)
        .rpc("DestroyRpc", &A::DestroyRpc, reflect::RpcAuthority::Owner)
        .method("DeathPresentation", &A::DeathPresentation);
}

BotMovementStats& vg_AIShooterAgent::Movement() { return engine::World::Current()->Static<BotMovementStats>(); }

// ---- lifecycle ----

void vg_AIShooterAgent::Awake() {
    vg_GameComponent::Awake();
    m_Transform = transform();
    Agent = GetComponent<engine::NavMeshAgent>();
    AIAnim = gameObject()->GetComponentInChildren<vg_AIAnimation>(true);
    Anim = AIAnim ? AIAnim->GetComponent<engine::Animator>() : gameObject()->GetComponentInChildren<engine::Animator>(true);
    AIHealth = GetComponent<vg_AIShooterHealth>();
    AIWeapon = GetComponent<vg_AIShooterWeapon>();
    DrawName = gameObject()->GetComponentInChildren<vg_DrawName>(true);
    defaultSpeed = Agent ? Agent->speed : 3.5f;
    ObstacleBetweenTarget = false;
    CoverManager = vg_AICovertPointManager::Instance();
    AIManager = vg_AIMananger::Instance();
    TimeManager = vg_RoundTime::Instance();
    m_GameMode = GetGameMode();
    correctPlayerPos = transform()->position();
    correctPlayerRot = transform()->rotation();
    lastPos_ = correctPlayerPos;
}

void vg_AIShooterAgent::Start() {
    ReadIdentity();
    if (AIHealth) AIHealth->AIManager = AIManager;
}

// Name and team travel with the object (its instantiation data); records may still correct them.
void vg_AIShooterAgent::ReadIdentity() {
    net::NetworkView* v = networkView();
    if (!v || !v->isRoomObject()) return;
    const net::ValueArray& data = v->instantiationData();
    if (data.size() >= 2) {
        if (const std::string* name = data[0].tryGet<std::string>();
            name && !name->empty() && name->size() <= 32 && aiName_.empty())
            setAIName(*name);
        int team = data[1].asInt(0);
        if (team >= 0 && team <= static_cast<int>(Team::All) && AITeam == Team::None) AITeam = static_cast<Team>(team);
    }
    if (AIManager)
        if (BotsStats* s = AIManager->FindStat(aiName_)) BotStat = *s;
    if (!Controls()) vg_EventHandler::OnRemoteActorChange(transform(), true, false);
}

void vg_AIShooterAgent::OnEnable() {
    vg_GameComponent::OnEnable();
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
    if (subscribed_) return;
    statToken_ = vg_AIMananger::OnBotStatUpdate().Add([this](const BotsStats& s) { OnBotStatUpdate(s); });
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] { OnLocalSpawn(); });
    masterToken_ = vg_AIMananger::OnMaterStatsReceived().Add([this](const std::vector<BotsStats>& s) { ApplyMasterInfo(s); });
    subscribed_ = true;
}

void vg_AIShooterAgent::OnDisable() {
    vg_GameComponent::OnDisable();
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    if (!subscribed_) return;
    vg_AIMananger::OnBotStatUpdate().Remove(&statToken_);
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    vg_AIMananger::OnMaterStatsReceived().Remove(&masterToken_);
    subscribed_ = false;
}

void vg_AIShooterAgent::OnDestroy() {
    OnDisable();
    if (engine::World::Current()) vg_EventHandler::OnRemoteActorChange(transform(), false, false);
    vg_GameComponent::OnDestroy();
}

bool vg_AIShooterAgent::Controls() const {
    net::NetworkView* v = networkView();
    net::RoomClient* c = network();
    if (!v || !c || !c->inRoom()) return true;
    return v->isMine();
}

int vg_AIShooterAgent::ViewID() const {
    net::NetworkView* v = networkView();
    return v ? v->viewId() : 0;
}

void vg_AIShooterAgent::setAIName(const std::string& name) {
    aiName_ = name;
    gameObject()->setName(name);
    if (AimTarget) AimTarget->gameObject()->setName(name);
    if (DrawName) DrawName->SetName(name);
}

void vg_AIShooterAgent::Init() {
    nextListAt_ = 0;  // the slow tick refreshes the enemy list at once, then every UpdatePlayerEach
    if (DrawName) DrawName->SetName(aiName_);
    OnLocalSpawn();
}

void vg_AIShooterAgent::OnLocalSpawn() {
    TintCharacter(*gameObject(), AITeam);
    if (!DrawName) return;
    DrawName->SetTeamColor(PlayerProperties::GetTeamColor(AITeam));
    vg_GameManager* gm = vg_GameManager::Instance();
    bool show = m_GameMode != GameMode::FFA && gm && gm->OurPlayer && !death && gm->LocalPlayerTeam() == AITeam;
    DrawName->setEnabled(show);
}

void vg_AIShooterAgent::ApplyMasterInfo(const std::vector<BotsStats>& stats) {
    int id = ViewID();
    for (const BotsStats& s : stats)
        if (s.ViewID == id) {
            OnBotStatUpdate(s);
            return;
        }
}

void vg_AIShooterAgent::OnBotStatUpdate(const BotsStats& stat) {
    if (stat.ViewID != ViewID()) return;
    BotStat = stat;
    AITeam = stat.Team;
    setAIName(stat.Name);
    vg_EventHandler::OnRemoteActorChange(transform(), true, false);
}

void vg_AIShooterAgent::OnNetworkPlayerConnected(const net::Player& newPlayer) {
    if (newPlayer.isLocal || !Controls() || death || !AIHealth) return;
    if (net::NetworkView* v = networkView()) v->RpcTo("RpcSync", newPlayer.actorNumber, {net::Value(int32_t(AIHealth->Health))});
}

// ---- per frame ----

bool vg_AIShooterAgent::RoundFinished() const {
    vg_RoundTime* t = TimeManager ? TimeManager : vg_RoundTime::Instance();
    return t && t->isFinish;
}

void vg_AIShooterAgent::OnUpdate() {
    time = world().time().time();
    delta = world().time().deltaTime();
    if (death) return;
    bool controls = Controls();
    if (controls != wasControlling_) {
        // A new master drives the bot from where it stands; copies only follow the stream.
        wasControlling_ = controls;
        if (Agent) {
            Agent->setEnabled(controls);
            if (controls) Agent->Warp(transform()->position());
        }
    }
    if (!controls) {
        float t = delta * kPoseBlendRate;
        transform()->setPosition(Vector3::Lerp(transform()->position(), correctPlayerPos, t));
        transform()->setRotation(Quaternion::Lerp(transform()->rotation(), correctPlayerRot, t));
    } else {
        if (Agent) vel = Agent->velocity();
        TrackMovement();
        if (RoundFinished()) {
            if (Agent) Agent->isStopped = true;
            return;
        }
        if (Agent) Agent->isStopped = false;
    }
    if (Target) {
        if (IsDead(Target.get())) {
            Target = nullptr;
            return;
        }
        if (AgentState == AIAgentState::Covering)
            OnCovering();
        else
            TargetControll();
    }
}

// How long the bot stood still while its path asked it to move, and how many destinations it reached.
void vg_AIShooterAgent::TrackMovement() {
    Vector3 p = transform()->position();
    HighestY = std::max(HighestY, p.y);
    bool wantsToMove = Agent && Agent->hasPath() && !Agent->isStopped && !Agent->isOnOffMeshLink() &&
                       Agent->remainingDistance() > Agent->stoppingDistance + 0.5f;
    BotMovementStats& m = Movement();
    if (wantsToMove && Vector3::Distance(p, lastPos_) < 0.02f) {
        StillSeconds += delta;
        LongestStillSeconds = std::max(LongestStillSeconds, StillSeconds);
        if (StillSeconds > m.longestStillSeconds) m.longestStillSeconds = StillSeconds, m.longestStillBot = aiName_;
    } else {
        StillSeconds = 0;
    }
    m.highestY = std::max(m.highestY, p.y);
    if (Agent && Agent->offMeshLinksCrossed() > linksSeen_) {
        m.linksCrossed += Agent->offMeshLinksCrossed() - linksSeen_;
        linksSeen_ = Agent->offMeshLinksCrossed();
    }
    if (hadPath_ && !wantsToMove && Agent && Agent->hasPath()) ++DestinationsReached, ++m.destinationsReached;
    hadPath_ = wantsToMove;
    lastPos_ = p;
}

void vg_AIShooterAgent::OnSlowUpdate() {
    if (death || RoundFinished()) return;
    if (Controls() && time >= nextListAt_) {
        UpdateList();
        nextListAt_ = time + UpdatePlayerEach;
    }
    if (!Target) {
        SearchPlayers();
        RandomPatrol(m_GameMode == GameMode::TDM);
    } else {
        CheckEnemysDistances();
        CalculateAngle();
    }
    FootStep();
}

void vg_AIShooterAgent::FootStep() {
    float speed = vel.magnitude();
    if (speed < 1 || !FootStepSource || FootSteps.empty()) return;
    float interval = speed > 5 ? 0.45f : 0.6f;
    if (time - stepTime <= interval) return;
    stepTime = time;
    FootStepSource->PlayOneShot(FootSteps[static_cast<size_t>(world().random().Range(0, static_cast<int>(FootSteps.size())))]);
}

// ---- stream ----

void vg_AIShooterAgent::OnWriteState(net::StateStreamWriter& stream) {
    stream.write(net::Value(transform()->localPosition().toValue()));
    stream.write(net::Value(transform()->rotation().toValue()));
    stream.write(net::Value((Agent ? Agent->velocity() : Vector3()).toValue()));
}

void vg_AIShooterAgent::OnReadState(net::StateStreamReader& stream, const net::StreamInfo& info) {
    net::Vec3Value pos, v;
    net::QuatValue rot;
    if (!stream.read(pos) || !stream.read(rot) || !stream.read(v)) return;
    net::RoomClient* c = network();
    const net::Player* master = c ? c->masterClient() : nullptr;
    if (!master || info.sender != master->actorNumber) return;
    Vector3 p(pos), velocity(v);
    Quaternion q(rot);
    if (!std::isfinite(p.x + p.y + p.z + velocity.x + velocity.y + velocity.z + q.x + q.y + q.z + q.w)) return;
    correctPlayerPos = p;
    correctPlayerRot = q;
    vel = velocity;
}

// ---- enemies ----

bool vg_AIShooterAgent::IsDead(const Transform* t) {
    if (!t) return true;
    const engine::GameObject* root = t->root()->gameObject();
    return !root->activeInHierarchy() || root->name().find("(die)") != std::string::npos;
}

void vg_AIShooterAgent::UpdateList() {
    std::vector<Transform*> all = AllPlayers();
    PlayersInRoom.assign(all.begin(), all.end());
    if (AimTarget) AimTarget->gameObject()->setName(aiName_);
}

std::vector<Transform*> vg_AIShooterAgent::AllPlayers() {
    std::vector<Transform*> out;
    net::RoomClient* c = network();
    vg_GameManager* gm = vg_GameManager::Instance();
    if (c && c->inRoom() && gm)
        for (const net::Player* p : c->players()) {
            if (m_GameMode != GameMode::FFA) {
                Team t = PlayerProperties::GetPlayerTeam(*p);
                if (t == Team::None || t == AITeam) continue;
            }
            const SceneActors* a = gm->FindActor(p->nickName);
            if (a && a->Actor) out.push_back(a->Actor.get());
        }
    if (AIManager)
        for (Transform* t : AIManager->GetOtherBots(AimTarget ? AimTarget.get() : transform(), AITeam)) out.push_back(t);
    return out;
}

Transform* vg_AIShooterAgent::GetNearestPlayer() const {
    Transform* best = nullptr;
    float bestD = 1000;
    Vector3 me = m_Transform->position();
    for (const auto& h : PlayersInRoom) {
        if (!h) continue;
        float d = Vector3::Distance(me, h->position());
        if (d < bestD) {
            bestD = d;
            best = h.get();
        }
    }
    return best;
}

Vector3 vg_AIShooterAgent::TargetPosition() const {
    if (Target) return Target->position();
    if (m_GameMode != GameMode::FFA && !PlayersInRoom.empty()) {
        if (Transform* t = GetNearestPlayer()) return t->position();
        return m_Transform->position() + m_Transform->forward() * 3.0f;
    }
    return Vector3();
}

float vg_AIShooterAgent::TargetDistance() const { return Vector3::Distance(m_Transform->position(), TargetPosition()); }

void vg_AIShooterAgent::SearchPlayers() {
    Vector3 me = m_Transform->localPosition();
    for (const auto& h : std::vector<engine::Handle<Transform>>(PlayersInRoom)) {
        Transform* t = h.get();
        if (!t || Vector3::Distance(me, t->position()) >= LookRange || IsDead(t)) continue;
        if (m_GameMode == GameMode::FFA) {
            GetTarget(t);
        } else if (auto* other = t->root()->gameObject()->GetComponent<vg_AIShooterAgent>();
                   other && other->AITeam != AITeam) {
            GetTarget(t);
        }
    }
    if (Controls() && !randomOnStartTake && GetRandomTargetOnStart && !PlayersInRoom.empty()) {
        randomOnStartTake = true;
        auto& pick = PlayersInRoom[static_cast<size_t>(world().random().Range(0, static_cast<int>(PlayersInRoom.size())))];
        if (pick && !IsDead(pick.get())) Target = pick;
    }
}

void vg_AIShooterAgent::GetTarget(Transform* t) {
    Target = t;
    net::NetworkView* v = GetNetworkView(t->root()->gameObject());
    if (!v) {
        world().log().Info("Target without a networked object: " + t->gameObject()->name());
        return;
    }
    if (net::NetworkView* mine = networkView(); mine && Controls() && network() && network()->inRoom())
        mine->RPC("SyncTargetAI", net::RpcTarget::Others, {net::Value(int32_t(v->viewId()))});
}

void vg_AIShooterAgent::SyncTargetAI(int view) {
    engine::GameObject* root = FindPlayerRoot(view);
    if (!root) return;
    // A bot is aimed at through its aim point, a player through its character root.
    if (auto* other = root->GetComponent<vg_AIShooterAgent>(); other && other->AimTarget)
        Target = other->AimTarget.get();
    else
        Target = root->transform();
}

void vg_AIShooterAgent::ResetTarget() { Target = nullptr; }

void vg_AIShooterAgent::CheckEnemysDistances() {
    if (PlayersInRoom.empty() || time < nextEnemysCheck) return;
    Vector3 me = m_Transform->position();
    float current = Vector3::Distance(me, TargetPosition());
    for (const auto& h : std::vector<engine::Handle<Transform>>(PlayersInRoom)) {
        Transform* t = h.get();
        if (!t || t == Target.get() || IsDead(t)) continue;
        float d = Vector3::Distance(me, t->position());
        float angle = Vector3::Angle(m_Transform->forward(), t->position() - me);
        if (current - d > 5 && d <= LosseRange && angle < 55) {
            Target = t;
            nextEnemysCheck = time + 3;
        }
    }
}

void vg_AIShooterAgent::CheckTargets() {
    if (!Target || !IsDead(Target.get())) return;
    Target = nullptr;
    if (net::NetworkView* v = networkView(); v && Controls() && network() && network()->inRoom())
        v->RPC("ResetTarget", net::RpcTarget::Others);
}

void vg_AIShooterAgent::KillTheTarget(Transform*) {
    Target = nullptr;
    if (net::NetworkView* v = networkView(); v && Controls() && network() && network()->inRoom())
        v->RPC("ResetTarget", net::RpcTarget::Others);
}

bool vg_AIShooterAgent::CanCover(float inTimePassed) const { return time - CoverTime >= inTimePassed; }

void vg_AIShooterAgent::CalculateAngle() {
    if (!Target || !Controls()) {
        ObstacleBetweenTarget = false;
        return;
    }
    Vector3 local = m_Transform->InverseTransformPoint(Target->position());
    playerInFront = local.x > -2 && local.x < 2;
    Vector3 from = AIWeapon ? AIWeapon->FirePoint()->position() : m_Transform->position();
    engine::RaycastHit hit;
    ObstacleBetweenTarget = false;
    if (engine::PhysicsWorld::Of(world()).Linecast(from, TargetPosition(), &hit, static_cast<uint32_t>(ObstaclesLayer),
                                                   engine::QueryTriggerInteraction::Ignore))
        ObstacleBetweenTarget = hit.gameObject() && hit.gameObject()->transform()->root()->gameObject()->tag() != "Player";
}

// ---- death ----

void vg_AIShooterAgent::DestroyRpc(Vector3 position) {
    double age = 0;
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    if (rpc && rpc->serverTimeMs && network()) age = (network()->serverTimeMs() - rpc->serverTimeMs) / 1000.0;
    death = true;
    if (Agent) Agent->setEnabled(false);
    if (DrawName) DrawName->setEnabled(false);
    StartTask(DeathPresentation(position, age));
}

engine::Task vg_AIShooterAgent::DeathPresentation(Vector3 position, double age) {
    if (age <= kFreshDeathSeconds) {
        if (AIAnim) AIAnim->Ragdolled(position);
        co_await engine::WaitForSeconds(kBodyStaysSeconds);
    }
    // The master destroys the object when it respawns the bot; a copy only hides the body until then, so a
    // later master still holds the object it must destroy.
    if (!Controls()) gameObject()->SetActive(false);
}

}  // namespace orva::game
