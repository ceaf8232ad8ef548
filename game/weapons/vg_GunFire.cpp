// vg_GunFire.cpp -- vg_Gun's shot routines: the fire-time accumulator, bullets, pellets, bursts,
// knife strikes and throws.
#include <algorithm>

#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/core/vg_EventHandler.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_BodyPart.h"
#include "game/weapons/vg_Bullet.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "game/weapons/vg_Projectile.h"
#include "game/weapons/vg_Recoil.h"
#include "game/weapons/vg_SyncWeapon.h"
#include "game/weapons/vg_WeaponAnimation.h"

namespace orva::game {

using engine::Quaternion;
using engine::Vector3;

namespace {
// Rays of the local weapon never stop at the shooter's own capsule.
constexpr uint32_t kAimMask = engine::LayerMask::DefaultRaycastLayers & ~(1u << engine::Layer::Player);
}  // namespace

// Handles a press of the trigger. An empty weapon plays its dry-fire sound, except the knife,
// which uses no rounds. A sniper or shotgun with a round left first cancels its reload animation,
// so the press can interrupt a reload. Neither step returns early: m_CanFire decides whether a
// shot follows.
void vg_Gun::OnFire() {
    GunType t = Type();
    if (bulletsLeft <= 0 && !isReloading && t != GunType::Knife) Play(DryFireSound);
    if (isReloading && (t == GunType::Sniper || t == GunType::Shotgun) && bulletsLeft >= 1 && WeaponAnimation)
        WeaponAnimation->CancelReload();
    if (m_CanFire()) FireByType(false);
}

// One press of the trigger by type; automatic fire also holds a machine gun but never throws.
void vg_Gun::FireByType(bool automatic) {
    switch (Type()) {
        case GunType::Shotgun:
            ShotGun_Fire();
            break;
        case GunType::Machinegun:
            if (automatic) MachineGun_Fire();  // otherwise held fire, every frame
            break;
        case GunType::Sniper:
            Sniper_Fire();
            break;
        case GunType::Pistol:
            MachineGun_Fire();
            break;
        case GunType::Burst:
            StartBurst();
            break;
        case GunType::Grenade:
            // grenadeFired stays set from the trigger until the projectile leaves, so a press
            // during the wind-up starts no second throw.
            if (!automatic && !grenadeFired) GrenadeFire(false);
            break;
        case GunType::Knife:
            // A press may strike again as soon as the fire rate allows, while automatic fire also
            // waits until KnifeRelease clears alreadyKnife.
            if (!automatic || !alreadyKnife) Knife_Fire(false);
            break;
        default:
            world().log().Warning("Unknown gun type");
            break;
    }
}

// A stale accumulator restarts one frame back, so the first shot after a pause is immediate.
void vg_Gun::StartAccumulator() {
    float now = Now();
    float rate = Info ? Info->FireRate : 0.1f;
    // With a rate of 0.1, a time of 10.00 and an old value of 5.00, 9.90 is above 5.00, so a 0.02
    // s frame restarts it at 9.98 and a shot is due. A value of 9.95 is left alone, which keeps
    // the rhythm of sustained fire.
    if (now - rate > nextFireTime) nextFireTime = now - world().time().deltaTime();
}

void vg_Gun::MachineGun_Fire() {
    StartAccumulator();
    float rate = Info ? Info->FireRate : 0.1f;
    // A long frame may release several shots, never more than the magazine holds.
    while (nextFireTime < Now() && bulletsLeft > 0) {
        FireOneShot();
        if (WeaponAnimation) isAimed ? WeaponAnimation->AimFire() : WeaponAnimation->Fire();
        PlayFireAudio();
        --bulletsLeft;
        UpdateUI();
        // Adding the rate, rather than counting from the current time, spaces shots independently
        // of the frame rate. At 10.25 after a 0.25 s frame, a stale accumulator restarts at 10.00;
        // with a rate of 0.1 shots go out for 10.00, 10.10 and 10.20, and 10.30 ends the loop.
        nextFireTime += rate;
        AfterShot(false);
        AutoReloadAfter(0.2f);
        // With a rate of zero nextFireTime would not advance and the loop would empty the magazine
        // in one call.
        if (rate <= 0) break;
    }
}

void vg_Gun::ShotGun_Fire() {
    StartAccumulator();
    if (!(nextFireTime < Now()) || bulletsLeft <= 0) return;
    // Each pellet is a full FireOneShot with its own bullet, count and Firing call, but the whole
    // blast costs one round: 10 pellets add 10 to shotsFired and take 1 from the magazine.
    for (int i = 0; i < pelletsPerShot; ++i) FireOneShot();
    PlaySecondFireSound();
    if (WeaponAnimation) WeaponAnimation->Fire();
    --bulletsLeft;
    nextFireTime += Info ? Info->FireRate : 0.1f;
    UpdateUI();
    AfterShot(false);
    // The reload delay outlasts the second sound. With delayForSecondFireSound at 0.45 the sound
    // starts at 0.45 s and the reload is asked for with a delay of 0.75 s.
    AutoReloadAfter(delayForSecondFireSound + 0.3f);
}

void vg_Gun::Sniper_Fire() {
    StartAccumulator();
    // One call fires at most once, however long the frame was, because the accumulator is tested
    // here without a loop.
    if (!(nextFireTime < Now()) || bulletsLeft <= 0) return;
    FireOneShot();
    if (WeaponAnimation) WeaponAnimation->Fire();
    PlaySecondFireSound();
    --bulletsLeft;
    UpdateUI();
    nextFireTime += Info ? Info->FireRate : 0.1f;
    if (GunManager) GunManager->PlayHeadState("Sniper");
    AfterShot(false);
    AutoReloadAfter(delayForSecondFireSound + 0.2f);
}

// A burst also waits for its fire rate (bursts would otherwise repeat as fast as taps come).
void vg_Gun::StartBurst() {
    // isBursting covers the burst itself, since nextFireTime moves on only after its last round.
    if (isBursting) return;
    StartAccumulator();
    if (nextFireTime < Now()) StartTask(BurstTask());
}

engine::Task vg_Gun::BurstTask() {
    isBursting = true;
    isFiring = true;
    for (int round = 0; round < roundsPerBurst && bulletsLeft > 0; ++round) {
        // The first round leaves without a wait and the lag comes before each later one, so three
        // rounds at 0.5 s apart span 1 s.
        if (round > 0) co_await engine::WaitForSeconds(lagBetweenShots);
        // Other code can change the magazine during the wait, so the loop's own test no longer
        // holds and is repeated.
        if (bulletsLeft <= 0) break;
        FireOneShot();
        --bulletsLeft;
        UpdateUI();
        AfterShot(true);
        if (WeaponAnimation) WeaponAnimation->Fire();
        PlayFireAudio();
    }
    // The rate is added to the value from the start of the burst. A burst that lasted longer than
    // the fire rate can therefore be followed by another one at once.
    nextFireTime += Info ? Info->FireRate : 0.1f;
    isBursting = false;
    AutoReloadAfter(0.2f);
}

// Kick, shell, shake and muzzle flash of one shot.
void vg_Gun::AfterShot(bool alwaysFlash) {
    if (vg_UCrosshair* cross = vg_UCrosshair::Find()) cross->OnFire();
    Kick();
    Shake();
    Flash(alwaysFlash);
}

void vg_Gun::Kick() {
    if (Recoil) Recoil->SetRecoil(RecoilAmount, RecoilSpeed);
}

void vg_Gun::Shake() {
    vg_EventHandler::PlayerLocalShakeEvent(ShakeIntense, 0.25f, 0.03f, isAimed);
}

// The flash is a blink of its object.
void vg_Gun::Flash(bool always) {
    // Aimed shots show no flash unless the caller insists, as BurstTask does.
    if (!muzzleFlash || !(always || !isAimed)) return;
    muzzleFlash->SetActive(true);
    StartTask(DelayedCall(0.05f, [this] {
        if (muzzleFlash) muzzleFlash->SetActive(false);
    }));
}

void vg_Gun::AutoReloadAfter(float delay) {
    // Reloads only when the last round has gone, something is left in the reserve and the weapon
    // is set to reload by itself. The shot routines call it after taking the round from the
    // magazine, as it tests the new count.
    if (bulletsLeft < 1 && Reserve() >= 1 && AutoReload) Reload(delay);
}

// Refilled before every bullet and projectile, because spread changes while firing. Position is
// that of the shooter's root object, not of the muzzle, and the record's Range is handed over as
// LifeTime. Without a record the damage and lifetime are 0.
void vg_Gun::FillBulletSettings() {
    BulletSettings.Damage = Info ? static_cast<float>(Info->Damage) : 0;
    BulletSettings.ImpactForce = static_cast<float>(impactForce);
    BulletSettings.MaxSpread = maxSpread;
    BulletSettings.Spread = spread;
    BulletSettings.Speed = bulletSpeed;
    BulletSettings.WeaponName = Info ? Info->Name : std::string();
    BulletSettings.Position = transform()->root()->position();
    BulletSettings.WeaponID = GunID;
    BulletSettings.isNetwork = false;
    BulletSettings.LifeTime = Info ? static_cast<float>(Info->Range) : 0;
}

void vg_Gun::FireOneShot() {
    FillBulletSettings();
    Vector3 hitPosition = GetBulletPosition(firePosition, fireRotation);
    // Without a pool, or when it returns no object, no bullet appears, yet the shot is still
    // counted and passed to SyncWeapon.
    if (vg_ObjectPooling* pool = vg_ObjectPooling::Instance())
        if (engine::GameObject* go = pool->Instantiate(BulletName, firePosition, fireRotation))
            if (auto* b = go->GetComponent<vg_Bullet>()) b->SetUp(BulletSettings);
    ++shotsFired;
    ++Stats().shots;
    if (SyncWeapon) SyncWeapon->Firing(Type(), hitPosition);
    if (!isGrenadeType() && Source) {
        Source->spatialBlend = world().random().Range(1.0f, 1.5f);
        Play(FireSound);
    }
    if (bulletsLeft == 0) Reload(0.2f);
}

// Bullets leave along the view; when the view ray finds something beyond 5 m they leave the muzzle
// toward that point. Returns what Firing sends as the hit position.
Vector3 vg_Gun::GetBulletPosition(Vector3& position, Quaternion& rotation) {
    engine::Transform* cam = PlayerCamera ? PlayerCamera->transform() : transform();
    Vector3 result = cam->forward() * 100;
    engine::Transform* parent = transform()->parent();
    rotation = parent ? parent->rotation() : transform()->rotation();
    position = cam->position();
    engine::RaycastHit h;
    Vector3 muzzle = muzzlePoint ? muzzlePoint->position() : transform()->position();
    // The 5 m are measured from the muzzle, not from the camera. Close up, the line from an offset
    // muzzle to the hit point would turn far from the view: with 0.3 m of offset and a point 1 m
    // ahead by about 17 degrees, at 10 m by less than 2.
    if (engine::PhysicsWorld::Of(world()).Raycast(cam->position(), cam->forward(), &h,
                                                  engine::Mathf::Infinity, kAimMask) &&
        Vector3::Distance(h.point, muzzle) > 5) {
        rotation = Quaternion::LookRotation(h.point - muzzle);
        position = muzzle;
        result = h.point;
    }
    return result;
}

void vg_Gun::PlayFireAudio() {
    engine::AudioSource* s = FireSource.get();
    if (!s) return;
    s->spatialBlend = world().random().Range(1.0f, 1.5f);
    s->pitch = world().random().Range(1.0f, 1.075f);
    Play(FireSound, s);
}

// Plays the shot now and ReloadSound3 after delayForSecondFireSound, on DelaySource if there is
// one and on Source otherwise.
void vg_Gun::PlaySecondFireSound() {
    PlayFireAudio();
    if (ReloadSound3.empty()) return;
    StartTask(DelayedCall(delayForSecondFireSound,
                          [this] { Play(ReloadSound3, DelaySource ? DelaySource.get() : Source.get()); }));
}

// fn is taken by value so that it lives in the task's own frame; a reference to the caller's
// temporary would be dead after the wait.
engine::Task vg_Gun::DelayedCall(float seconds, std::function<void()> fn) {
    co_await engine::WaitForSeconds(seconds);
    fn();
}

// ---- throws ----

void vg_Gun::GrenadeFire(bool fastFire) {
    if (grenadeFired) return;
    float rate = Info ? Info->FireRate : 1;
    // A throw puts nextFireTime one rate ahead and a further rate must pass here. Thrown at 10 s
    // with a rate of 1, it becomes 11 and the next throw is possible after 12 s.
    if (!(Now() - nextFireTime > rate)) return;
    // An ordinary throw with an empty magazine turns into a reload. A fast one ends at the next
    // test instead, since FastGrenadeTask moves its own round from the reserve.
    if (!fastFire && bulletsLeft <= 0 && Reserve() >= 1) {
        Reload(1);
        return;
    }
    if (bulletsLeft <= 0) return;
    grenadeFired = isFiring = true;
    if (ThrowByAnimation) {
        // With ThrowByAnimation only the animation starts here, and the projectile needs a
        // separate ThrowGrenade call. ThrowTask sets nextFireTime only when useDelay is true, so
        // this path sets it itself.
        nextFireTime = Now() + rate;
        if (WeaponAnimation) WeaponAnimation->FireGrenade(fastFire);
    } else {
        ThrowGrenade(fastFire, true);
    }
}

void vg_Gun::ThrowGrenade(bool fastFire, bool useDelay) {
    StartTask(ThrowTask(fastFire, useDelay));
}

engine::Task vg_Gun::ThrowTask(bool fastFire, bool useDelay) {
    float t = 0;
    if (useDelay) {
        nextFireTime = Now() + (Info ? Info->FireRate : 1);
        if (WeaponAnimation) t = WeaponAnimation->FireGrenade(fastFire);
        // A fast throw has to draw the weapon first. With DelayFire 0.85 and a draw of 0.5 s the
        // projectile leaves after 1.35 s, an ordinary one after 0.85 s.
        float wait = DelayFire + (fastFire && WeaponAnimation ? WeaponAnimation->GetDrawLenght() : 0);
        co_await engine::WaitForSeconds(wait);
    }
    // The random spin is chosen once and given both to the local projectile and to FiringGrenade,
    // so the two work from the same value.
    Vector3 angular = world().random().onUnitSphere() * 10;
    FireOneProjectile(angular);
    --bulletsLeft;
    UpdateUI();
    Kick();
    Vector3 muzzle = muzzlePoint ? muzzlePoint->position() : transform()->position();
    engine::Transform* parent = transform()->parent();
    Quaternion rot = parent ? parent->rotation() : transform()->rotation();
    if (SyncWeapon) SyncWeapon->FiringGrenade(spread, muzzle, rot, angular);
    PlayFireAudio();
    isFiring = false;
    if (fastFire || bulletsLeft > 0 || Reserve() < 1 || !AutoReload) co_return;
    // t is the length FireGrenade returned, of which DelayFire has already passed. With 1.5 s and
    // 0.85 s the reload waits the remaining 0.65 s.
    if (useDelay && t - DelayFire > 0) co_await engine::WaitForSeconds(t - DelayFire);
    Reload(0);
}

void vg_Gun::FireOneProjectile(Vector3 angular) {
    FillBulletSettings();
    // Cleared before the template is tested, so a weapon without one does not stay locked in a
    // throw.
    grenadeFired = false;
    if (!grenade) return;
    Vector3 muzzle = muzzlePoint ? muzzlePoint->position() : transform()->position();
    engine::Transform* parent = transform()->parent();
    Quaternion rot = parent ? parent->rotation() : transform()->rotation();
    engine::GameObject* go = engine::Instantiate(grenade.get(), muzzle, rot);
    if (!go) return;
    ++shotsFired;
    ++Stats().throws;
    if (auto* rb = go->GetComponent<engine::Rigidbody>()) rb->setAngularVelocity(angular);
    if (auto* p = go->GetComponent<vg_Projectile>()) p->SetUp(BulletSettings);
}

void vg_Gun::FastGrenadeFire(std::function<void()> callBack) {
    StartTask(FastGrenadeTask(std::move(callBack)));
}

engine::Task vg_Gun::FastGrenadeTask(std::function<void()> callBack) {
    float wait = WeaponAnimation ? WeaponAnimation->GetFirePlusDrawLenght() : DelayFire;
    // Without a throw animation the throw itself waits DelayFire after the draw: returning to the weapon in
    // hand earlier would holster the grenade before it leaves the hand.
    if (!ThrowByAnimation)
        wait = std::max(wait, DelayFire + (WeaponAnimation ? WeaponAnimation->GetDrawLenght() : 0) + 0.05f);
    GrenadeFire(true);
    co_await engine::WaitForSeconds(wait);
    // The next round goes straight from the reserve to the magazine without a reload, as the
    // weapon is about to be holstered.
    if (Reserve() > 0) {
        --numberOfClips;
        ++bulletsLeft;
        UpdateUI();
    }
    if (callBack) callBack();
    // Ends what this weapon still has waiting before it is holstered. The callback runs first, and
    // for vg_GunManager it brings back the previous weapon.
    StopAllTasks();
    gameObject()->SetActive(false);
}

// ---- knife ----

float vg_Gun::Knife_Fire(bool quickFire) {
    StartAccumulator();
    float length = 0;
    float rate = Info ? Info->FireRate : 0.5f;
    if (!(nextFireTime < Now())) return length;
    alreadyKnife = isFiring = true;
    StartTask(KnifeRelease());
    engine::Transform* cam = PlayerCamera ? PlayerCamera->transform() : transform();
    float range = Info ? static_cast<float>(Info->Range) : 2;
    engine::RaycastHit h;
    if (engine::PhysicsWorld::Of(world()).Raycast(cam->position(), cam->forward(), &h, range, kAimMask)) {
        engine::GameObject* go = h.gameObject();
        if (go->CompareTag("BodyPart")) {
            if (auto* part = go->GetComponent<vg_BodyPart>()) {
                // Only body parts count as hits in the statistics; the branch for bots below
                // leaves the counter alone.
                ++Stats().hits;
                part->GetDamage(Info ? static_cast<float>(Info->Damage) : 0, LocalName(), DamageCause::Player,
                                transform()->position(), GunID);
            }
        } else if (go->CompareTag("AI")) {
            Team team =
                vg_GameManager::Instance() ? vg_GameManager::Instance()->LocalPlayerTeam() : Team::All;
            vg_Bullet::DamageBot(go, Info ? Info->Damage : 0, Info ? Info->Name : std::string(),
                                 transform()->position(), vg_GameManager::Statics().m_view, false, team,
                                 false);
            if (vg_ObjectPooling* pool = vg_ObjectPooling::Instance())
                pool->Instantiate("blood", h.point, Quaternion::FromToRotation(Vector3::up(), h.normal));
        }
    }
    if (WeaponAnimation) length = WeaponAnimation->KnifeFire(quickFire);
    ++shotsFired;
    ++Stats().shots;
    // A strike has no bullet path, so a zero vector goes out as the hit position.
    if (SyncWeapon) SyncWeapon->Firing(GunType::Knife, Vector3::zero());
    PlayFireAudio();
    nextFireTime += rate;
    Kick();
    Shake();
    isFiring = false;
    return length;
}

engine::Task vg_Gun::KnifeRelease() {
    co_await engine::WaitForSeconds(0.5f);
    isFiring = alreadyKnife = false;
}

void vg_Gun::FastKnifeFire(std::function<void()> callBack) {
    float d = Knife_Fire(true);
    // The callback is copied into the delayed call because it is needed after this function has
    // returned. It runs before the knife is deactivated.
    StartTask(DelayedCall(d, [this, callBack] {
        if (callBack) callBack();
        gameObject()->SetActive(false);
    }));
}

}  // namespace orva::game
