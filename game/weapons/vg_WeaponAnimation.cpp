/*
 * Plays a weapon's animation states and reports how long they take, so the caller can time its
 * next action. Most calls go straight through PlayState, while quick throws, redraws and
 * round-by-round reloads run as tasks that wait between clips. The split reload also drives the
 * gun: it adds rounds one at a time and calls FinishReload on either way out.
 */
#include "game/weapons/vg_WeaponAnimation.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"

namespace orva::game {

void vg_WeaponAnimation::Awake() {
    if (!ParentGun) ParentGun = gameObject()->GetComponentInParent<vg_Gun>(true);
}

void vg_WeaponAnimation::PlayState(const std::string& state, float speed) {
    // State and speed are recorded even when the object has no Animator.
    CurrentState = state;
    CurrentSpeed = speed;
    if (auto* a = gameObject()->GetComponent<engine::Animator>()) {
        a->speed = speed;
        a->Play(state);
    }
}

float vg_WeaponAnimation::Fire() {
    PlayState("Fire", FireSpeed);
    // Playing time is clip length over speed, so a length of 1 at speed 2 lasts 0.5 seconds;
    // FireSpeed must not be 0.
    return FireLength / FireSpeed;
}

float vg_WeaponAnimation::AimFire() {
    PlayState("AimFire", FireSpeed);
    return FireAimLength / FireSpeed;
}

float vg_WeaponAnimation::KnifeFire(bool Quickfire) {
    PlayState(Quickfire ? "QuickFire" : "Fire", FireSpeed);
    return (Quickfire ? QuickFireLength : KnifeLength) / FireSpeed;
}

float vg_WeaponAnimation::FireGrenade(bool fastFire) {
    if (fastFire) {
        StartTask(QuickThrowSequence());
        // Covers the draw that QuickThrowSequence plays before the throw as well as the throw
        // itself.
        return GetFireLenght() + GetDrawLenght();
    }
    PlayState("Fire", FireSpeed);
    // The redraw waits for the throw, the gun's reload time and a small margin: 0.5 and 2 seconds
    // give 2.6. The returned time leaves this out.
    if (DrawAfterFire && ParentGun && ParentGun->Info)
        StartTask(DrawAfter(GetFireLenght() + ParentGun->Info->ReloadTime + 0.1f));
    return GetFireLenght();
}

engine::Task vg_WeaponAnimation::QuickThrowSequence() {
    DrawWeapon();
    co_await engine::WaitForSeconds(GetDrawLenght());
    AimFire();
}

engine::Task vg_WeaponAnimation::DrawAfter(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    DrawWeapon();
}

float vg_WeaponAnimation::DrawWeapon() {
    // A weapon without a draw length plays nothing and costs no time.
    if (DrawLength <= 0) return 0;
    PlayState("Draw", DrawSpeed);
    return GetDrawLenght();
}

void vg_WeaponAnimation::HideWeapon() {
    PlayState("Hide", HideSpeed);
}

void vg_WeaponAnimation::Reload(float ReloadTime) {
    // Scales the clip to fill the reload time: a 3 second clip over 2 seconds plays at 1.5. A time
    // of zero or less plays it at normal speed.
    PlayState("Reload", ReloadTime > 0 ? ReloadLength / ReloadTime : 1);
}

void vg_WeaponAnimation::ThrowProjectile() {
    if (ParentGun) ParentGun->ThrowGrenade(false, false);
}

void vg_WeaponAnimation::SplitReload(float ReloadTime, int Bullets) {
    StartTask(SplitReloadTask(ReloadTime, Bullets));
}

// Start clip, one insert per round (InsertSpeed seconds each), end clip; fire pressed meanwhile
// (cancelReload) ends it after the round being inserted.
engine::Task vg_WeaponAnimation::SplitReloadTask(float, int Bullets) {
    // Clears a press left from before this reload, which would otherwise end it after one round.
    cancelReload = false;
    insertedRounds = 0;
    vg_GunManager* gm = ParentGun ? ParentGun->GunManager.get() : nullptr;
    PlayState("StartReload", 1);
    if (ParentGun) ParentGun->PlayReloadAudio(0);
    co_await engine::WaitForSeconds(StartReloadLength);
    for (int i = 0; i < Bullets; ++i) {
        // InsertSpeed is a duration here, so a 1 second clip with InsertSpeed 0.5 plays at double
        // speed.
        PlayState("Insert", InsertSpeed > 0 ? InsertLength / InsertSpeed : 1);
        if (gm) gm->HeadAnimation(3, 1);
        if (ParentGun) ParentGun->PlayReloadAudio(1);
        co_await engine::WaitForSeconds(InsertSpeed);
        ++insertedRounds;
        if (ParentGun) ParentGun->AddBullet(1);
        // Checked only after the round is added, so a cancel never loses it, and one made during
        // the start clip still loads one round.
        if (cancelReload) {
            PlayState("AfterReload", 1);
            if (gm) gm->HeadAnimation(0, 1);
            co_await engine::WaitForSeconds(AfterReloadLength);
            if (ParentGun) ParentGun->FinishReload();
            cancelReload = false;
            co_return;
        }
    }
    PlayState("EndReload", 1);
    if (gm) gm->HeadAnimation(0, 1);
    if (ParentGun) ParentGun->PlayReloadAudio(2);
    co_await engine::WaitForSeconds(AfterReloadLength);
    // Reached when all rounds are in, or at once after the start and end clips when Bullets is 0.
    if (ParentGun) ParentGun->FinishReload();
}

void vg_WeaponAnimation::Bind() {
    using A = vg_WeaponAnimation;
    // ThrowProjectile is registered by name as well, next to the clip lengths and speeds.
    reflect::Register<A>("vg_WeaponAnimation")
        .base<engine::Component>()
        .field("m_AnimationType", &A::m_AnimationType)
        .field("DrawLength", &A::DrawLength)
        .field("HideLength", &A::HideLength)
        .field("FireLength", &A::FireLength)
        .field("FireAimLength", &A::FireAimLength)
        .field("KnifeLength", &A::KnifeLength)
        .field("QuickFireLength", &A::QuickFireLength)
        .field("ReloadLength", &A::ReloadLength)
        .field("StartReloadLength", &A::StartReloadLength)
        .field("InsertLength", &A::InsertLength)
        .field("AfterReloadLength", &A::AfterReloadLength)
        .field("FireSpeed", &A::FireSpeed)
        .field("DrawSpeed", &A::DrawSpeed)
        .field("HideSpeed", &A::HideSpeed)
        .field("InsertSpeed", &A::InsertSpeed)
        .field("DrawAfterFire", &A::DrawAfterFire)
        .method("ThrowProjectile", &A::ThrowProjectile);
}

}  // namespace orva::game
