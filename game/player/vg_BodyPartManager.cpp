/*
 * Prepares a character model's hit boxes and rigid bodies for play and turns the model into a
 * falling body at death. Awake holds the bodies kinematic, and Start ties the parts to the damage
 * manager found on a parent. Ragdolled does the fall itself: with autoDestroy it also puts the
 * body on a removal timer, while SetLocalRagdoll calls it without and starts RespawnCount, which
 * requests the new player and then destroys the body.
 */
#include "game/player/vg_BodyPartManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_UIReferences.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

namespace {
constexpr float kCopyRagdollSeconds = 10;
}

void vg_BodyPartManager::Bind() {
    using P = vg_BodyPartManager::Part;
    reflect::Register<P>("BodyPartManagerPart")
        .field("name", &P::name)
        .field("m_Collider", &P::m_Collider)
        .field("m_Multipler", &P::m_Multipler)
        .field("m_HeatShot", &P::m_HeatShot);
    using M = vg_BodyPartManager;
    reflect::Register<M>("vg_BodyPartManager")
        .base<engine::Component>()
        .field("HitBoxs", &M::HitBoxs)
        .field("mRigidBody", &M::mRigidBody)
        .field("ApplyVelocityToRagdoll", &M::ApplyVelocityToRagdoll)
        .field("PlayerAnimation", &M::PlayerAnimation)
        .field("m_Animator", &M::m_Animator)
        .field("RightHand", &M::RightHand)
        .field("PelvisBone", &M::PelvisBone)
        .method("RespawnCount", &M::RespawnCount);
}

void vg_BodyPartManager::Awake() {
    // Hit boxes and ragdoll parts never touch one another: limbs overlap the trunk by design, and the
    // contacts between parts would cost every frame.
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(world());
    int layer = gameObject()->layer();
    // The setting belongs to the physics world and covers the whole layer, so the first model to
    // wake switches it off and later ones on that layer find it done.
    if (physics.settings().LayersCollide(layer, layer)) physics.settings().IgnoreLayerCollision(layer, layer);
    // A list filled beforehand is kept as it is; only an empty one is gathered from the children.
    if (mRigidBody.empty())
        for (engine::Rigidbody* rb : gameObject()->GetComponentsInChildren<engine::Rigidbody>(true))
            mRigidBody.push_back(rb);
    // Kinematic bodies are not moved by forces or gravity, so the limbs stay where the animation
    // puts them until Ragdolled releases them.
    for (auto& rb : mRigidBody)
        if (rb) rb->isKinematic = true;
    if (!PlayerAnimation) PlayerAnimation = gameObject()->GetComponent<vg_PlayerAnimations>();
    if (!m_Animator) m_Animator = gameObject()->GetComponent<engine::Animator>();
}

void vg_BodyPartManager::Start() {
    // The owning character's capsule never collides with its own hit boxes.
    vg_PlayerDamageManager* owner = gameObject()->GetComponentInParent<vg_PlayerDamageManager>(true);
    if (!owner) return;
    engine::Collider* capsule = owner->GetComponent<engine::Collider>();
    for (vg_BodyPart* part : gameObject()->GetComponentsInChildren<vg_BodyPart>(true)) {
        // A part that already names its manager keeps it, for example one set up by AddScripts.
        if (!part->HealtScript) part->HealtScript = owner;
        if (engine::Collider* c = part->GetComponent<engine::Collider>(); c && capsule)
            engine::PhysicsWorld::Of(world()).IgnoreCollision(capsule, c);
    }
}

void vg_BodyPartManager::GetHitBoxes() {
    std::vector<engine::Collider*> colliders = gameObject()->GetComponentsInChildren<engine::Collider>(true);
    if (colliders.empty()) {
        world().log().Warning("This transform no have colliders in children's");
        return;
    }
    // The old list is dropped only once colliders were found, so a failed call leaves it intact. A
    // successful one resets each entry to a value of 1 and no head shot, losing earlier edits.
    HitBoxs.clear();
    for (engine::Collider* c : colliders) {
        c->gameObject()->setTag("BodyPart");
        HitBoxs.push_back({c->gameObject()->name(), c, 1, false});
    }
}

void vg_BodyPartManager::AddScripts(vg_PlayerDamageManager* owner) {
    if (HitBoxs.empty()) {
        world().log().Warning("Hit box List is empty, get hit box before");
        return;
    }
    for (Part& p : HitBoxs) {
        if (!p.m_Collider) continue;
        engine::GameObject* go = p.m_Collider->gameObject();
        vg_BodyPart* part = go->GetComponent<vg_BodyPart>();
        // An existing component is reused, so running this again updates the parts instead of
        // stacking a second one on each.
        if (!part) part = go->AddComponent<vg_BodyPart>();
        part->multiplier = p.m_Multipler;
        part->TakeHeatShot = p.m_HeatShot;
        part->HealtScript = owner;
    }
}

void vg_BodyPartManager::Ragdolled(engine::Vector3, bool autoDestroy) {
    // Detaching comes first, so that the body no longer follows its former parent or goes down
    // with it when that is destroyed.
    transform()->SetParent(nullptr, true);
    if (m_Animator) m_Animator->setEnabled(false);
    engine::Vector3 v = Velocity;
    // A self-removing body takes its speed from the animation component, which has to be read here
    // because that component is destroyed further down. Otherwise the speed is the one
    // SetLocalRagdoll stored in Velocity.
    if (autoDestroy && PlayerAnimation) v = PlayerAnimation->velocity;
    for (auto& rb : mRigidBody) {
        if (!rb) continue;
        rb->isKinematic = false;
        rb->useGravity = true;
        if (ApplyVelocityToRagdoll) rb->setVelocity(v);
    }
    if (PlayerAnimation) world().Destroy(PlayerAnimation.get());
    isRagdoll = true;
    if (autoDestroy) world().Destroy(gameObject(), kCopyRagdollSeconds);
}

void vg_BodyPartManager::SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot,
                                         engine::Vector3 velocity) {
    gameObject()->SetActive(true);
    Velocity = velocity;
    if (netRoot && RightHand) {
        // The local position is read before the change of parent and written back after it, so the
        // same offset now counts from the hand.
        engine::Vector3 local = netRoot->localPosition();
        netRoot->SetParent(RightHand.get(), false);
        netRoot->setLocalPosition(local);
    }
    // Velocity must be set by now, since Ragdolled reads it. Passing false leaves the removal of
    // the body to RespawnCount.
    Ragdolled(hitPos, false);
    StartTask(RespawnCount());
}

engine::Task vg_BodyPartManager::RespawnCount() {
    vg_GameData* data = vg_GameData::Instance();
    // The wait is cut into thirds, two before the fade and one after. With the fallback of 5
    // seconds the fade starts at about 3.3 and the spawn request follows at 5.
    float t = (data ? data->PlayerRespawnTime : 5.0f) / 3;
    co_await engine::WaitForSeconds(2 * t);
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    vg_UIReferences* ui = vg_UIReferences::Instance();
    if (ui && !(menu && menu->isFinish)) ui->FinalFade(true, false, 0);
    co_await engine::WaitForSeconds(t);
    RespawnRequested = true;
    if (vg_GameManager* gm = vg_GameManager::Instance()) gm->SpawnPlayer(gm->LocalPlayerTeam());
    if (KillCameraCache) world().Destroy(KillCameraCache.get());
    if (ui) ui->OnKillCam(false, "", 0);
    // The body goes last, because this coroutine runs on it and the steps above still use its
    // members.
    world().Destroy(gameObject());
}

}  // namespace orva::game
