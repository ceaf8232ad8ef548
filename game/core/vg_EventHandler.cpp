// vg_EventHandler.cpp -- the event set lives in the current world.
#include "game/core/vg_EventHandler.h"

#include "engine/core/World.h"

namespace orva::game {

namespace {
// Each member backs one accessor below, and its type fixes the handler signature. A new event
// needs a member here, an accessor and usually a raise function.
struct Events {
    vg_EventHandler::FallEvent fall;
    vg_EventHandler::KillFeedEvent killFeed;
    vg_EventHandler::PickUpEvent_ pickUp;
    vg_EventHandler::KitAirEvent_ kitAir;
    vg_EventHandler::KitAmmoEvent kitAmmo;
    vg_EventHandler::KillEvent_ kill;
    vg_EventHandler::SimpleEvent roundEnd;
    vg_EventHandler::SimpleEvent smallImpact;
    vg_EventHandler::DamageEvent damage;
    vg_EventHandler::SimpleEvent localPlayerDeath;
    vg_EventHandler::SimpleEvent localPlayerSpawn;
    vg_EventHandler::ShakeEvent localPlayerShake;
    vg_EventHandler::EffectChangeEvent effectChange;
    vg_EventHandler::PickUpGunEvent pickUpGun;
    vg_EventHandler::ChangeWeaponEvent_ changeWeapon;
    vg_EventHandler::RemoteActorsChangeEvent remoteActorsChange;
};

// The set is looked up on every call, so the same accessor gives another set once a different
// world is current. A handler therefore has to be removed while the world it was added in is
// current.
Events& E() {
    return engine::WorldStatic<Events>::Get();
}
}  // namespace

// The accessors hand out the event itself, not a copy, so a listener's Add and Remove act on the
// same object that the raise functions invoke.
vg_EventHandler::FallEvent& vg_EventHandler::OnFall() {
    return E().fall;
}
vg_EventHandler::KillFeedEvent& vg_EventHandler::OnKillFeed() {
    return E().killFeed;
}
vg_EventHandler::PickUpEvent_& vg_EventHandler::OnPickUp() {
    return E().pickUp;
}
vg_EventHandler::KitAirEvent_& vg_EventHandler::OnKitAir() {
    return E().kitAir;
}
vg_EventHandler::KitAmmoEvent& vg_EventHandler::OnKitAmmo() {
    return E().kitAmmo;
}
vg_EventHandler::KillEvent_& vg_EventHandler::OnKill() {
    return E().kill;
}
vg_EventHandler::SimpleEvent& vg_EventHandler::OnRoundEnd() {
    return E().roundEnd;
}
vg_EventHandler::SimpleEvent& vg_EventHandler::OnSmallImpact() {
    return E().smallImpact;
}
vg_EventHandler::DamageEvent& vg_EventHandler::OnDamage() {
    return E().damage;
}
vg_EventHandler::SimpleEvent& vg_EventHandler::OnLocalPlayerDeath() {
    return E().localPlayerDeath;
}
vg_EventHandler::SimpleEvent& vg_EventHandler::OnLocalPlayerSpawn() {
    return E().localPlayerSpawn;
}
vg_EventHandler::ShakeEvent& vg_EventHandler::OnLocalPlayerShake() {
    return E().localPlayerShake;
}
vg_EventHandler::EffectChangeEvent& vg_EventHandler::OnEffectChange() {
    return E().effectChange;
}
vg_EventHandler::PickUpGunEvent& vg_EventHandler::OnPickUpGun() {
    return E().pickUpGun;
}
vg_EventHandler::ChangeWeaponEvent_& vg_EventHandler::OnChangeWeapon() {
    return E().changeWeapon;
}
vg_EventHandler::RemoteActorsChangeEvent& vg_EventHandler::RemoteActorsChange() {
    return E().remoteActorsChange;
}

void vg_EventHandler::EventFall(float m_amount) {
    OnFall().Invoke(m_amount);
}
// This raises OnKillFeed, while OnKillEvent further down raises OnKill; a listener to one hears
// nothing from the other. The strings are passed on by reference, so a handler that needs them
// after it returns must copy them.
void vg_EventHandler::KillEvent(const std::string& kl, const std::string& kd, const std::string& hw,
                                const std::string& t_team, int gid, int hs) {
    OnKillFeed().Invoke(kl, kd, hw, t_team, gid, hs);
}
void vg_EventHandler::PickUpEvent(int t_amount) {
    OnPickUp().Invoke(t_amount);
}
void vg_EventHandler::KitAirEvent(engine::Vector3 t_position, int type) {
    OnKitAir().Invoke(t_position, type);
}
// Despite its On prefix this is a raise function; listeners subscribe through OnKitAmmo.
void vg_EventHandler::OnAmmo(int bullets, int clips, int projectiles) {
    OnKitAmmo().Invoke(bullets, clips, projectiles);
}
void vg_EventHandler::OnKillEvent(const LocalKillInfo& localKill) {
    OnKill().Invoke(localKill);
}
void vg_EventHandler::OnRoundEndEvent() {
    OnRoundEnd().Invoke();
}
void vg_EventHandler::OnSmallImpactEvent() {
    OnSmallImpact().Invoke();
}
// The data is the caller's own object, passed by reference, so a handler must not keep its address
// beyond the call.
void vg_EventHandler::eDamage(const DamageData& e) {
    OnDamage().Invoke(e);
}
void vg_EventHandler::PlayerLocalDeathEvent() {
    OnLocalPlayerDeath().Invoke();
}
// Only this overload, the one without arguments, reaches the OnLocalPlayerSpawn listeners.
void vg_EventHandler::PlayerLocalSpawnEvent() {
    OnLocalPlayerSpawn().Invoke();
}
void vg_EventHandler::PlayerLocalShakeEvent(float amount, float duration, float intense, bool aim) {
    OnLocalPlayerShake().Invoke(amount, duration, intense, aim);
}
// All five arguments are bools, so the compiler can't catch a swapped pair; callers and handlers
// must both keep this order.
void vg_EventHandler::SetEffectChange(bool chrab, bool anti, bool bloom, bool ssao, bool motionb) {
    OnEffectChange().Invoke(chrab, anti, bloom, ssao, motionb);
}
// Calling this overload raises OnEffectChange and not the spawn event, so code that announces a
// spawn has to use the version without arguments.
void vg_EventHandler::PlayerLocalSpawnEvent(bool chrab, bool anti, bool bloom, bool ssao, bool motionBlur) {
    SetEffectChange(chrab, anti, bloom, ssao, motionBlur);
}
void vg_EventHandler::ePickUpGun(const vg_OnPickUpInfo& e) {
    OnPickUpGun().Invoke(e);
}
void vg_EventHandler::ChangeWeaponEvent(int GunID) {
    OnChangeWeapon().Invoke(GunID);
}
// The pointer is passed on unchecked, so a null actor reaches the handlers as null.
void vg_EventHandler::OnRemoteActorChange(engine::Transform* actor, bool spawning, bool isRealPlayer) {
    RemoteActorsChange().Invoke(actor, spawning, isRealPlayer);
}

}  // namespace orva::game
