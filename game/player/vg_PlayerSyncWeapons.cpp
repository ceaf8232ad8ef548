// vg_PlayerSyncWeapons.cpp -- vg_PlayerSync's weapon half on a remote copy: which third-person weapon
// it shows, and the replay of the owner's shots, throws, grenade in hand and weapon blocking.
#include <cmath>

#include "engine/core/World.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_NetworkGun.h"

namespace orva::game {

namespace {
bool Finite(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

void vg_PlayerSync::FindNetworkGuns() {
    if (!NetworkGuns.empty()) return;
    for (vg_NetworkGun* g : gameObject()->GetComponentsInChildren<vg_NetworkGun>(true))
        NetworkGuns.push_back(g);
}

void vg_PlayerSync::CurrentTPVGun(bool local) {
    FindNetworkGuns();
    if (!GManager) GManager = gameObject()->GetComponentInChildren<vg_GunManager>(true);
    int wanted = local ? (GManager ? GManager->GetCurrentGunID() : -1) : CurNetGun;
    for (auto& h : NetworkGuns) {
        vg_NetworkGun* g = h.get();
        if (!g) continue;
        bool shown = g->GetWeaponID() == wanted;
        if (g->gameObject()->activeSelf() != shown) g->gameObject()->SetActive(shown);
        if (shown && !local && CurrenGun != g) {
            CurrenGun = g;
            if (m_PlayerAnimation) m_PlayerAnimation->SetNetworkWeapon(g->GetGunType());
        }
    }
}

// Replays one of the owner's bullets, pellets or knife strikes on this copy; the copy's bullet flies
// to the owner's hit point and hurts no one.
void vg_PlayerSync::FireSync(int type, engine::Vector3 hitPosition) {
    if (!CurrenGun) return;
    if (!Finite(hitPosition)) {
        world().log().Warning("FireSync with a hit position that is no point, from " + gameObject()->name());
        return;
    }
    switch (static_cast<GunType>(type)) {
        case GunType::Shotgun:
        case GunType::Sniper:
        case GunType::Burst:
        case GunType::Machinegun:
        case GunType::Pistol:
            CurrenGun->Fire(hitPosition);
            break;
        case GunType::Knife:
            CurrenGun->KnifeFire();
            break;
        default:
            world().log().Warning("Not defined weapon type to sync bullets.");
            return;
    }
    ++replayedFireSync;
}

void vg_PlayerSync::RefuseThrow(const char* why) {
    float now = world().time().time();
    if (now - lastThrowWarning_ < 1) return;  // once a second per copy
    lastThrowWarning_ = now;
    world().log().Warning(std::string("FireGrenadeRpc refused (") + why + "), from " + gameObject()->name());
}

// Thrown copies are new objects, so a copy replays only what an honest owner can throw: from a
// throwing weapon in hand, no faster than that weapon throws.
void vg_PlayerSync::FireGrenadeRpc(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                   engine::Vector3 angular) {
    if (!CurrenGun) return;
    if (!Finite(position) || !Finite(angular) || !std::isfinite(spread)) return RefuseThrow("not numbers");
    if (CurrenGun->GetGunType() != GunType::Grenade) return RefuseThrow("no throwing weapon in hand");
    vg_GameData* data = vg_GameData::Instance();
    float rate = data ? data->GetWeapon(CurrenGun->GetWeaponID()).FireRate : 1;
    float now = world().time().time();
    if (lastThrowReplay_ >= 0 && now - lastThrowReplay_ < rate * 0.5f)
        return RefuseThrow("faster than it throws");
    lastThrowReplay_ = now;
    CurrenGun->GrenadeFire(spread, position, rotation.normalized(), angular);
}

void vg_PlayerSync::SyncOffAmmoGrenade(bool active) {
    if (!CurrenGun) {
        world().log().Error("Grenade is not active on TPS Player");
        return;
    }
    GunType t = CurrenGun->GetGunType();
    if (t != GunType::Grenade) {
        world().log().Error("Gun type is not grenade, can't desactive it: " + std::string(EnumName(t)));
        return;
    }
    CurrenGun->SetGrenadeInHand(active);
}

void vg_PlayerSync::RPCSetWBlocked(bool isBlocked) {
    isWeaponBlocked = isBlocked;
    if (m_PlayerAnimation) m_PlayerAnimation->OnWeaponBlock(isBlocked);
    if (!isBlocked) return;
    FindNetworkGuns();
    for (auto& g : NetworkGuns)
        if (g) g->gameObject()->SetActive(false);
}

}  // namespace orva::game
