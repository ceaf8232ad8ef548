/*
 * Runs the Bind function of the weapon components, once per process. Bind may register more than
 * its own component: vg_Blast also registers the ExplosionType enum there. A new component with a
 * Bind needs its call in this list to be registered here.
 */
#include "game/weapons/WeaponsTypes.h"

#include "game/weapons/vg_AutoWeaponFire.h"
#include "game/weapons/vg_Blast.h"
#include "game/weapons/vg_Bullet.h"
#include "game/weapons/vg_CameraRay.h"
#include "game/weapons/vg_DamageArea.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunBase.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_GunPickUp.h"
#include "game/weapons/vg_NetworkGun.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "game/weapons/vg_PickGunManager.h"
#include "game/weapons/vg_Projectile.h"
#include "game/weapons/vg_Recoil.h"
#include "game/weapons/vg_SniperScope.h"
#include "game/weapons/vg_SyncWeapon.h"
#include "game/weapons/vg_WeaponAnimation.h"
#include "game/weapons/vg_WeaponBob.h"
#include "game/weapons/vg_WeaponSway.h"

namespace orva::game {

void RegisterWeaponsTypes() {
    // Shared by all worlds of the process, as the Bind calls take no world.
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a Bind that led back here would return instead of registering
    // twice.
    done = true;
    vg_ObjectPooling::Bind();
    vg_Bullet::Bind();
    vg_GunBase::Bind();
    vg_Gun::Bind();
    vg_WeaponAnimation::Bind();
    vg_Recoil::Bind();
    vg_SniperScope::Bind();
    vg_AutoWeaponFire::Bind();
    vg_GunManager::Bind();
    vg_SyncWeapon::Bind();
    vg_NetworkGun::Bind();
    vg_Projectile::Bind();
    vg_PickGunManager::Bind();
    vg_GunPickUp::Bind();
    vg_CameraRay::Bind();
    vg_Blast::Bind();
    vg_DamageArea::Bind();
    vg_WeaponBob::Bind();
    vg_WeaponSway::Bind();
}

}  // namespace orva::game
