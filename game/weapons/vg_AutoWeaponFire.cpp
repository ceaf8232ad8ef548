/*
 * Fire casts a ray from the player's camera and charges a timer while a valid target is hit,
 * returning true once the timer is full. The events subscribed in OnEnable supply what it needs,
 * the weapon ID and the camera. Fire and Reset share the charge, the hit flag and the time of the
 * last shot. Nothing here advances by itself: the charge grows by one frame's time per call, so
 * Fire should be called once a frame.
 */
#include "game/weapons/vg_AutoWeaponFire.h"

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerSettings.h"

namespace orva::game {

namespace {
struct AutoFireStatics {
    engine::Handle<vg_AutoWeaponFire> instance;
};
}  // namespace

vg_AutoWeaponFire* vg_AutoWeaponFire::Instance() {
    auto& s = engine::WorldStatic<AutoFireStatics>::Get();
    // Searched for only while the handle is empty, then kept per world. A current world must
    // exist.
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_AutoWeaponFire>();
    return s.instance.get();
}

void vg_AutoWeaponFire::Awake() {
    vg_GameComponent::Awake();
    vg_GameData* data = vg_GameData::Instance();
    if (!data || !data->AutoWeaponFire) setEnabled(false);
}

void vg_AutoWeaponFire::OnEnable() {
    vg_GameComponent::OnEnable();
    changeToken_ = vg_EventHandler::OnChangeWeapon().Add([this](int id) { ActualGunID = id; });
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] {
        // Taken anew at each spawn. If the setting holds no Camera the cast gives null, and Fire
        // then returns false.
        if (auto* gm = vg_GameManager::Instance(); gm && gm->OurPlayer)
            if (auto* s = gm->OurPlayer->GetComponent<vg_PlayerSettings>())
                PlayerCamera = dynamic_cast<engine::Camera*>(s->PlayerCamera.get());
    });
    deathToken_ = vg_EventHandler::OnLocalPlayerDeath().Add([this] {
        // These two values force Reset past its test: the flag is set and the last shot lies over
        // 1000 seconds back, so the charge and bar are cleared at once.
        HitSome = true;
        LastOverTime = -1000;
        Reset();
    });
}

void vg_AutoWeaponFire::OnDisable() {
    vg_EventHandler::OnChangeWeapon().Remove(&changeToken_);
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    vg_EventHandler::OnLocalPlayerDeath().Remove(&deathToken_);
    vg_GameComponent::OnDisable();
}

const vg_GunInfo* vg_AutoWeaponFire::ActualGun() const {
    vg_GameData* data = vg_GameData::Instance();
    // A negative ID means that no weapon has been announced yet.
    return data && ActualGunID >= 0 ? &data->GetWeapon(ActualGunID) : nullptr;
}

void vg_AutoWeaponFire::ShowBar(bool show, float fill) {
    BarFill = fill;
    if (BarUI) BarUI->SetActive(show);
    if (BarImage) BarImage->setFillAmount(fill);
}

void vg_AutoWeaponFire::Reset() {
    // The grace runs from the last call where Fire returned true. After one at 10.0, a miss at
    // 10.1 keeps the full charge and the next hit fires at once; a miss at 10.3 clears it.
    if (HitSome && world().time().time() - LastOverTime > 0.22f) {
        HitSome = false;
        ShowBar(false, 0);
        waitTime = 0;
    }
}

bool vg_AutoWeaponFire::Fire() {
    if (!PlayerCamera) return false;
    float range = ViewRange;
    const vg_GunInfo* gun = ActualGun();
    // With the default settings a knife reaches 3, a sniper rifle 50 x 3 = 150, and other or
    // unknown weapons 50. Grenades are refused before the ray.
    if (gun && gun->Type == GunType::Knife) range = 3;
    if (gun && gun->Type == GunType::Sniper) range = ViewRange * SniperRangeMultiplier;
    if (gun && gun->Type == GunType::Grenade) return false;
    engine::Transform* cam = PlayerCamera->transform();
    engine::RaycastHit h;
    // Clears the Player layer's bit, so colliders on that layer neither stop the ray nor count as
    // targets.
    uint32_t mask = engine::LayerMask::DefaultRaycastLayers & ~(1u << engine::Layer::Player);
    bool hit = engine::PhysicsWorld::Of(world()).Raycast(cam->position(), cam->forward(), &h, range, mask);
    if (!hit || !(h.gameObject()->CompareTag("BodyPart") || h.gameObject()->CompareTag("AI"))) {
        Reset();
        return false;
    }
    // Teams are compared only in team modes. A root without vg_PlayerSettings passes as a target.
    if (!isOneTeamMode()) {
        auto* settings = h.transform()->root()->gameObject()->GetComponent<vg_PlayerSettings>();
        auto* gm = vg_GameManager::Instance();
        if (settings && gm && settings->m_Team == gm->LocalPlayerTeam()) return false;
    }
    HitSome = true;
    // With a wait of 1 and frames of 0.02 s this takes about 50 calls, and the call that fills the
    // charge goes on to fire. A wait of 0 skips the block, and with it the division by zero.
    if (waitTime < WaitToFireTime) {
        waitTime = engine::Mathf::Clamp(waitTime + world().time().deltaTime(), 0.0f, WaitToFireTime);
        ShowBar(true, waitTime / WaitToFireTime);
        if (waitTime < WaitToFireTime) return false;
    }
    ShowBar(false, BarFill);
    // The charge stays full, so staying on target returns true again on the next call and renews
    // the grace.
    LastOverTime = world().time().time();
    return true;
}

void vg_AutoWeaponFire::Bind() {
    using A = vg_AutoWeaponFire;
    reflect::Register<A>("vg_AutoWeaponFire")
        .base<vg_GameComponent>()
        .field("WaitToFireTime", &A::WaitToFireTime)
        .field("ViewRange", &A::ViewRange)
        .field("SniperRangeMultiplier", &A::SniperRangeMultiplier)
        .field("BarUI", &A::BarUI)
        .field("BarImage", &A::BarImage)
        .field("PlayerCamera", &A::PlayerCamera);
}

}  // namespace orva::game
