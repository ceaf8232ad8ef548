/*
 * Replays a remote player's shots, knife strokes and throws, taking names, speeds and sounds from
 * the matching first-person LocalGun. Fire borrows a bullet from the shared pool, while
 * GrenadeFire creates a new projectile from its own template. Both mark their data isNetwork
 * before passing it to SetUp, and both finish with PlayFireSound. Without LocalGun they do
 * nothing.
 */
#include "game/weapons/vg_NetworkGun.h"

#include "engine/assets/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/weapons/vg_Bullet.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "game/weapons/vg_Projectile.h"
#include "net/client/NetworkView.h"

namespace orva::game {

using engine::Quaternion;
using engine::Vector3;

void vg_NetworkGun::Awake() {
    vg_GameComponent::Awake();
    if (!Source) Source = gameObject()->GetComponent<engine::AudioSource>();
    if (Source) Source->playOnAwake = false;
}

int vg_NetworkGun::GetWeaponID() {
    // A WeaponID of 0 or more set in the scene takes precedence; LocalGun is asked only while it
    // is negative.
    if (WeaponID < 0 && LocalGun) WeaponID = LocalGun->GunID;
    return WeaponID;
}

GunType vg_NetworkGun::GetGunType() {
    vg_GameData* data = vg_GameData::Instance();
    // Machinegun is the fallback when there is no game data to read a type from.
    if (!data) return GunType::Machinegun;
    if (!LocalGun) {
        world().log().Error("This tpv weapon: " + gameObject()->name() + " has not been defined!");
        return data->GetWeapon(0).Type;
    }
    return data->GetWeapon(GetWeaponID()).Type;
}

// The copy flies from the muzzle straight to the point the owner hit, with no damage and no push.
void vg_NetworkGun::Fire(Vector3 hitPoint) {
    if (!LocalGun) return;
    if (MuzzleFlash) {
        MuzzleFlash->SetActive(true);
        // Drops the timer of the previous shot, which would otherwise cut this flash short: with
        // shots 0.03 s apart, it would go dark after 0.02 s.
        CancelInvoke("HideFlash");
        Invoke("HideFlash", 0.05f);
    }
    bulletPosition = MuzzleFlash ? MuzzleFlash->transform()->position() : transform()->position();
    Vector3 d = hitPoint - bulletPosition;
    // A hit point within about 0.0001 units of the muzzle gives no usable direction, so the
    // weapon's own rotation is used.
    bulletRotation = d.sqrMagnitude() > 1e-8f ? Quaternion::LookRotation(d) : transform()->rotation();
    // With no pool, or no copy from it, the shot has no visible bullet but is still counted and
    // heard.
    if (vg_ObjectPooling* pool = vg_ObjectPooling::Instance())
        if (engine::GameObject* go =
                pool->Instantiate(LocalGun->BulletName, bulletPosition, bulletRotation)) {
            // m_BulletData is one member reused by successive shots, so these fields are written
            // again each time.
            m_BulletData.Damage = 0;
            m_BulletData.ImpactForce = 0;
            m_BulletData.MaxSpread = 0;
            m_BulletData.Spread = 0;
            m_BulletData.Speed = LocalGun->bulletSpeed;
            // This is the position of the character's root; the bullet itself starts at
            // bulletPosition.
            m_BulletData.Position = transform()->root()->position();
            m_BulletData.isNetwork = true;
            m_BulletData.WeaponID = GetWeaponID();
            // The pool has already activated the bullet, so SetUp runs after its enabling.
            if (auto* b = go->GetComponent<vg_Bullet>()) b->SetUp(m_BulletData);
        }
    ++replayedShots;
    PlayFireSound();
}

void vg_NetworkGun::HideFlash() {
    if (MuzzleFlash) MuzzleFlash->SetActive(false);
}

void vg_NetworkGun::KnifeFire() {
    PlayFireSound();
}

void vg_NetworkGun::GrenadeFire(float spread, Vector3 position, Quaternion rotation, Vector3 angular) {
    // A throw also needs the projectile template; without it there is neither a count nor a sound.
    if (!LocalGun || !Bullet) return;
    engine::GameObject* go = engine::Instantiate(Bullet.get(), position, rotation);
    if (!go) return;
    // A fresh record for each throw, unlike the shared one in Fire. The spread comes from the
    // caller, the maximum spread and speed from LocalGun.
    BulletData data;
    data.MaxSpread = LocalGun->maxSpread;
    data.Spread = spread;
    data.Speed = LocalGun->bulletSpeed;
    data.Position = transform()->root()->position();
    data.WeaponID = GetWeaponID();
    data.isNetwork = true;
    if (auto* rb = go->GetComponent<engine::Rigidbody>()) rb->setAngularVelocity(angular);
    if (auto* p = go->GetComponent<vg_Projectile>()) {
        p->SetUp(data);
        auto* view = GetNetworkView(transform()->root()->gameObject());
        // Without a view or an owner, Thrower keeps whatever value it already had.
        if (const net::Player* owner = view ? view->owner() : nullptr) p->Thrower = owner->nickName;
    }
    ++replayedThrows;
    PlayFireSound();
}

void vg_NetworkGun::SetGrenadeInHand(bool active) {
    if (DesactiveOnOffAmmo) DesactiveOnOffAmmo->SetActive(active);
}

void vg_NetworkGun::PlayFireSound() {
    if (!Source || !LocalGun || LocalGun->FireSound.empty()) return;
    Source->spatialBlend = world().random().Range(1.0f, 1.5f);
    // A clip name the audio system cannot find leaves the shot silent.
    if (engine::Audio::Of(world()).FindClip(LocalGun->FireSound)) Source->PlayOneShot(LocalGun->FireSound);
}

void vg_NetworkGun::Bind() {
    using N = vg_NetworkGun;
    // Fire schedules HideFlash by its name as a string, so a rename must cover the Invoke, the
    // CancelInvoke and this registration.
    reflect::Register<N>("vg_NetworkGun")
        .base<vg_GameComponent>()
        .field("LocalGun", &N::LocalGun)
        .field("Bullet", &N::Bullet)
        .field("MuzzleFlash", &N::MuzzleFlash)
        .field("DesactiveOnOffAmmo", &N::DesactiveOnOffAmmo)
        .field("LeftHandPosition", &N::LeftHandPosition)
        .field("WeaponID", &N::WeaponID)
        .method("HideFlash", &N::HideFlash);
}

}  // namespace orva::game
