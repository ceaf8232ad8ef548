/*
 * Streams one character's state from its owner to the copies on other peers and plays it back
 * there. On the owner, OnWriteState encodes a Sample; on a copy, OnReadState stores the decoded
 * record, and OnUpdate later smooths the transform toward it, feeds the animations and applies the
 * team rule. Weapon events travel separately as remote calls to the other peers. SlowLoop
 * refreshes the name, team and isFriend, which TeamRule depends on, once a second.
 */
#include "game/player/vg_PlayerSync.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/TeamTint.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoundTime.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_DrawName.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Quaternion;
using engine::Vector3;

void vg_PlayerSync::Bind() {
    using S = vg_PlayerSync;
    // The rpc names must match the strings passed to RPC and RpcTo further down. Owner authority
    // limits these calls to the character's owner.
    reflect::Register<S>("vg_PlayerSync")
        .base<vg_GameComponent>()
        .field("HeatTarget", &S::HeatTarget)
        .field("SmoothingDelay", &S::SmoothingDelay)
        .field("m_PlayerAnimation", &S::m_PlayerAnimation)
        .field("NetGunsRoot", &S::netGunsRoot_)
        .method("SlowLoop", &S::SlowLoop)
        .rpc("FireSync", &S::FireSync, reflect::RpcAuthority::Owner)
        .rpc("FireGrenadeRpc", &S::FireGrenadeRpc, reflect::RpcAuthority::Owner)
        .rpc("SyncOffAmmoGrenade", &S::SyncOffAmmoGrenade, reflect::RpcAuthority::Owner)
        .rpc("RPCSetWBlocked", &S::RPCSetWBlocked, reflect::RpcAuthority::Owner);
}

// A character without a network view counts as local. Unlike the check in vg_PlayerSettings, this
// one does not consider whether the client is in a room.
bool vg_PlayerSync::isLocal() const {
    net::NetworkView* v = networkView();
    return !v || v->isMine();
}

void vg_PlayerSync::Awake() {
    vg_GameComponent::Awake();
    position_.options = PositionModel;
    rotation_.options = RotationModel;
    controller_ = GetComponent<vg_FirstPersonController>();
    pdm_ = GetComponent<vg_PlayerDamageManager>();
    // The true argument includes inactive children, so the name label is found even while its
    // object is switched off.
    drawName_ = gameObject()->GetComponentInChildren<vg_DrawName>(true);
    capsule_ = GetComponent<engine::CharacterController>();
    if (!m_PlayerAnimation)
        m_PlayerAnimation = gameObject()->GetComponentInChildren<vg_PlayerAnimations>(true);
}

void vg_PlayerSync::Start() {
    // Without a connection there is nothing to stream, so the component removes itself; the return
    // keeps SlowLoop from being started on it.
    if (!isConnected()) {
        world().Destroy(this);
        return;
    }
    if (!isLocal() && HeatTarget && !HeatTarget->gameObject()->activeSelf())
        HeatTarget->gameObject()->SetActive(true);
    if (net::RoomClient* c = network(); c && c->inRoom()) {
        // The key's spelling is part of the room property's name and must match whoever sets it. A
        // missing property, or one that is not a bool, leaves friendly fire off. It is read only
        // here, so a later change to the property is not picked up.
        auto it = c->room()->customProperties.find("RoomFrienlyFire");
        const bool* on = it == c->room()->customProperties.end() ? nullptr : it->second.tryGet<bool>();
        FrienlyFire = on && *on;
    }
    StartTask(SlowLoop());
}

void vg_PlayerSync::OnEnable() {
    vg_GameComponent::OnEnable();
    // The client is remembered so that OnDisable unregisters from the same one it registered with,
    // whatever network() returns by then.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_PlayerSync::OnDisable() {
    vg_GameComponent::OnDisable();
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

// Polling picks up an owner, name or team that arrives or changes after the spawn. The work comes
// before the wait, so the first pass is not held back a second, and a pass without an owner leaves
// the old values in place.
engine::Task vg_PlayerSync::SlowLoop() {
    for (;;) {
        net::NetworkView* v = networkView();
        if (const net::Player* owner = v ? v->owner() : nullptr) {
            RemotePlayerName = owner->nickName;
            RemoteTeam = PlayerProperties::GetPlayerTeam(*owner);
            gameObject()->setName(RemotePlayerName);
            if (drawName_) drawName_->SetName(RemotePlayerName);
            if (drawName_) drawName_->SetTeamColor(PlayerProperties::GetTeamColor(RemoteTeam));
            TintCharacter(*gameObject(), RemoteTeam);
            net::RoomClient* c = network();
            const net::Player* me = c ? c->localPlayer() : nullptr;
            isFriend = me && RemoteTeam == PlayerProperties::GetPlayerTeam(*me);
        }
        co_await engine::WaitForSeconds(1);
    }
}

// ---- the stream ----

PlayerStateSample vg_PlayerSync::Sample() const {
    PlayerStateSample s;
    s.position = transform()->localPosition();
    // The body sends only its yaw; pitch travels with the head rotation.
    s.yaw = transform()->localRotation().eulerAngles().y;
    if (HeatTarget) {
        s.headPosition = HeatTarget->position();
        Vector3 e = HeatTarget->rotation().eulerAngles();
        // Roll is dropped, so the head's rotation is rebuilt on the copy from pitch and yaw alone.
        s.headEuler = {e.x, e.y, 0};
    } else {
        // Without a head target, the body's own position stands in for the head's.
        s.headPosition = s.position;
    }
    if (controller_) {
        s.state = static_cast<int>(controller_->State);
        s.grounded = controller_->isGrounded();
        s.velocity = controller_->Velocity;
    }
    s.gunID = CurNetGun;
    s.fpState = static_cast<int>(FPState);
    return s;
}

void vg_PlayerSync::OnWriteState(net::StateStreamWriter& stream) {
    // The whole sample goes out as a single value; OnReadState reads exactly one byte record, so
    // the two must change together.
    stream.write(net::Value(PlayerStateCodec::Encode(Sample())));
}

void vg_PlayerSync::OnReadState(net::StateStreamReader& stream, const net::StreamInfo& info) {
    net::Bytes record;
    if (!stream.read(record)) return;  // a mistyped value ends the packet; the old values stay
    net::NetworkView* v = networkView();
    if (v && info.sender != v->ownerActor()) return;  // only the owner streams its character
    // Decoding finishes before any member is written, so a record that cannot be decoded leaves
    // the previous state whole.
    std::optional<PlayerStateSample> s = PlayerStateCodec::Decode(record);
    if (!s) return;
    double now = world().time().timeAsDouble();
    // The arrival time goes in with the position; Follow passes the same clock to Next, so both
    // must keep using world time.
    position_.Receive(s->position, now);
    rotation_.Receive(Quaternion::Euler(0, s->yaw, 0));
    HeadPos = s->headPosition;
    HeadRot = Quaternion::Euler(s->headEuler);
    m_state = s->state;
    m_grounded = s->grounded;
    CurNetGun = s->gunID;
    FPState = static_cast<PlayerFPState>(s->fpState);
    velocity = s->velocity;
    // Lets Follow start moving the body; until the first valid record the copy stays where it was
    // spawned.
    m_ReceivedNetworkUpdate = true;
    ++PacketsRead;
}

// ---- remote copies, every frame ----

void vg_PlayerSync::OnUpdate() {
    // The owner's character is moved by its own controller, so following the stream is for copies
    // only.
    if (isLocal()) return;
    net::RoomClient* c = network();
    if (!c || !c->inRoom() || !networkView()) return;
    Follow(world().time().deltaTime());
    if (m_PlayerAnimation) {
        m_PlayerAnimation->state = m_state;
        m_PlayerAnimation->grounded = m_grounded;
        m_PlayerAnimation->velocity = velocity;
        m_PlayerAnimation->FPState = FPState;
    }
    TeamRule();
    // While the weapon is blocked the shown gun is not refreshed from the streamed ID.
    if (!isWeaponBlocked) CurrentTPVGun(false);
}

void vg_PlayerSync::Follow(float dt) {
    if (m_ReceivedNetworkUpdate) {
        double now = world().time().timeAsDouble();
        transform()->setLocalPosition(position_.Next(transform()->localPosition(), dt, now));
        transform()->setLocalRotation(rotation_.Next(transform()->localRotation(), dt));
    }
    if (HeatTarget) {
        // The head position is eased by dt * SmoothingDelay, about 13 percent of the gap per frame
        // at 8 and 60 frames a second, while the rotation is applied at once.
        HeatTarget->setPosition(Vector3::Lerp(HeatTarget->position(), HeadPos, dt * SmoothingDelay));
        HeatTarget->setRotation(HeadRot);
    }
}

void vg_PlayerSync::TeamRule() {
    vg_RoundTime* timer = vg_RoundTime::Instance();
    bool roundOver = timer && timer->isFinish;  // no hits once the round has ended
    // In FFA nobody is a mate, even when two players carry the same team value.
    bool mate = GetGameMode() != GameMode::FFA && isFriend;
    // An opponent can be hurt until the round ends. A mate can be hurt only with friendly fire on,
    // and not after the round has ended either.
    if (pdm_) pdm_->DamageEnabled = (mate ? FrienlyFire : true) && !roundOver;
    if (drawName_) {
        vg_RoomMenu* menu = vg_RoomMenu::Instance();
        // Name labels show over mates, and over everyone while spectating.
        drawName_->setEnabled(mate || (menu && menu->SpectatorMode));
    }
    if (!mate) return;
    // With its capsule off, a mate does not block the local player's way. The check runs each
    // frame, so a capsule that is switched on again is switched off here.
    if (capsule_ && capsule_->enabled()) capsule_->setEnabled(false);
    // SendInfo marks the collision setup below as done. It is set only at the end, so if the local
    // player or its collider does not exist yet, the setup is tried again next frame.
    if (SendInfo) return;
    engine::Transform* local = FindPlayerRoot(vg_GameManager::Statics().m_view)
                                   ? FindPlayerRoot(vg_GameManager::Statics().m_view)->transform()
                                   : nullptr;
    engine::Collider* mine = local ? local->gameObject()->GetComponent<engine::Collider>() : nullptr;
    if (!mine) return;
    // Hit boxes are colliders of their own, so each must be told to ignore the local player's
    // collider even though the capsule is off. Inactive parts are included.
    for (vg_BodyPart* part : gameObject()->GetComponentsInChildren<vg_BodyPart>(true))
        if (engine::Collider* box = part->GetComponent<engine::Collider>())
            engine::PhysicsWorld::Of(world()).IgnoreCollision(mine, box);
    SendInfo = true;
}

// ---- owner: weapon events ----

void vg_PlayerSync::IsFire(GunType type, Vector3 hitPosition) {
    // Sent to the others only, since the owner has already fired on its own peer. Without a view
    // nothing is sent.
    if (net::NetworkView* v = networkView())
        v->RPC("FireSync", net::RpcTarget::Others,
               {net::Value(int32_t(type)), net::Value(hitPosition.toValue())});
}

void vg_PlayerSync::IsFireGrenade(float spread, Vector3 position, Quaternion rotation, Vector3 angular) {
    // The throw's spread, pose and spin are sent as values, in the order in which FireGrenadeRpc
    // takes its parameters.
    if (net::NetworkView* v = networkView())
        v->RPC("FireGrenadeRpc", net::RpcTarget::Others,
               {net::Value(spread), net::Value(position.toValue()), net::Value(rotation.toValue()),
                net::Value(angular.toValue())});
}

void vg_PlayerSync::SetActiveGrenade(bool active) {
    if (net::NetworkView* v = networkView())
        v->RPC("SyncOffAmmoGrenade", net::RpcTarget::Others, {net::Value(active)});
}

void vg_PlayerSync::SetWeaponBlocked(bool blocked) {
    // The flag is stored even without a view, and onPlayerEnteredRoom reads it later to inform
    // newcomers.
    isWeaponBlocked = blocked;
    if (net::NetworkView* v = networkView())
        v->RPC("RPCSetWBlocked", net::RpcTarget::Others, {net::Value(blocked)});
}

void vg_PlayerSync::onPlayerEnteredRoom(const net::Player& p) {
    // A newcomer sees the owner's weapons blocked or not, as the others do.
    if (!isLocal() || !isWeaponBlocked) return;
    // The earlier call went only to peers then in the room, so the state is sent again to this one
    // actor. An unblocked weapon needs no message, because isWeaponBlocked starts as false on a
    // new copy.
    if (net::NetworkView* v = networkView()) v->RpcTo("RPCSetWBlocked", p.actorNumber, {net::Value(true)});
}

}  // namespace orva::game
