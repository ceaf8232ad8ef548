// vg_NetworkGun.h -- one third-person weapon of a remote copy: replays the owner's shots and throws
// as harmless copies (isNetwork) and shows the grenade in hand.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/weapons/BulletData.h"

namespace orva::engine {
class AudioSource;
}

namespace orva::game {

class vg_Gun;

class vg_NetworkGun : public vg_GameComponent {
  public:
    engine::Handle<vg_Gun> LocalGun;            // the first-person weapon this model mirrors
    engine::Handle<engine::GameObject> Bullet;  // projectile template of remote throws
    engine::Handle<engine::GameObject> MuzzleFlash;
    engine::Handle<engine::GameObject> DesactiveOnOffAmmo;  // grenade model shown while one is in hand
    engine::Handle<engine::Transform> LeftHandPosition;
    engine::Handle<engine::AudioSource> Source;
    int WeaponID = -1;  // -1: LocalGun's GunID (cached on first read)
    BulletData m_BulletData;
    engine::Vector3 bulletPosition;
    engine::Quaternion bulletRotation;
    int replayedShots = 0;  // bullets replayed (a counter for tests and reports)
    int replayedThrows = 0;

    int GetWeaponID();
    // The weapon record (the first one, logged, without LocalGun).
    GunType GetGunType();
    void Fire(engine::Vector3 hitPoint);
    void KnifeFire();
    void GrenadeFire(float spread, engine::Vector3 position, engine::Quaternion rotation,
                     engine::Vector3 angular);
    void SetGrenadeInHand(bool active);
    void HideFlash();  // the muzzle flash is a blink

    void Awake() override;

    static void Bind();

  private:
    void PlayFireSound();
};

}  // namespace orva::game
