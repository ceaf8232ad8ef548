// vg_Gun.h -- one first-person weapon of the local player: turns fire, reload and aim input into
// shots, pellets, bursts, knife strikes and throws; keeps the magazine and the reserve.
//
// vg_Gun.cpp holds set-up, drawing, the per-frame input and state; vg_GunFire.cpp the shot routines
// and throws; vg_GunReload.cpp the reload and ammunition bookkeeping.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Task.h"
#include "engine/render/Camera.h"
#include "game/core/Event.h"
#include "game/weapons/BulletData.h"
#include "game/weapons/vg_GunBase.h"

namespace orva::engine {
class AudioSource;
}

namespace orva::game {

class vg_FirstPersonController;
class vg_SyncWeapon;
class vg_Recoil;
class vg_WeaponAnimation;
class vg_GunManager;
class vg_AutoWeaponFire;
class vg_WeaponBob;
class vg_WeaponSway;

// What this device's weapons did (world-local; for reports).
struct WeaponStats {
    int shots = 0;   // bullets, pellets and knife strikes
    int throws = 0;  // projectiles released
    int hits = 0;    // real bullets and strikes that reached a player's hit box
};

class vg_Gun : public vg_GunBase {
  public:
    static WeaponStats& Stats();

    // ---- designer settings (per weapon object) ----
    bool SoundReloadByAnim = false;
    std::string TakeSound, FireSound, DryFireSound;  // clip names
    std::string ReloadSound, ReloadSound2, ReloadSound3;
    engine::Handle<engine::AudioSource> DelaySource;
    std::string BulletName = "bullet";
    engine::Handle<engine::GameObject> grenade;      // projectile template of grenade-type weapons
    engine::Handle<engine::GameObject> muzzleFlash;  // shown per shot when not aimed
    engine::Handle<engine::Transform> muzzlePoint;
    engine::Handle<engine::GameObject> shell;
    bool CanAuto = true, CanSemi = true, CanSingle = true;
    int pelletsPerShot = 10;
    float delayForSecondFireSound = 0.45f;
    int roundsPerBurst = 3;
    float lagBetweenShots = 0.5f;
    std::vector<engine::Handle<engine::GameObject>> OnAmmoLauncher;
    bool ThrowByAnimation = false;
    int impactForce = 50;
    float bulletSpeed = 200;
    bool AutoReload = true;
    bool SplitReloadAnimation = false;
    int bulletsPerClip = 50;
    int numberOfClips = 5;  // the reserve: magazines (Clips) or loose rounds (Bullets)
    int maxNumberOfClips = 10;
    float DelayFire = 0.85f;
    float baseSpread = 1, maxSpread = 4;
    float spreadPerSecond = 0.2f;       // added per frame while firing
    float decreaseSpreadPerSec = 0.5f;  // removed per frame while not firing
    float RecoilAmount = 5, RecoilSpeed = 2;
    float ShakeIntense = 0.03f;
    // Aim (Part of the presentation): model position and field of view when aimed.
    engine::Vector3 AimPosition;
    bool useSmooth = true;
    float AimSmooth = 10;
    float AimFog = 50;
    float AimSwayAmount = 0.01f;
    bool BlockAimFoV = false;

    // ---- life of the weapon ----
    float spread = 0;
    float DefaultSpreat = 1, DefaultMaxSpread = 4;  // the configured bounds, captured at creation
    float nextFireTime = 0;                         // the fire-time accumulator
    bool isReloading = false;
    bool inReloadMode = false;  // a reload interrupted by holstering is owed
    bool CanFire = false, CanAim = false;
    bool m_enable = true;  // false after the round ended
    bool isBursting = false;
    bool grenadeFired = false;  // a throw is in progress
    bool alreadyKnife = false;  // a knife strike is in progress
    bool activeGrenade = true;  // the launcher's visible rounds are shown
    AmmunitionType AmmoType = AmmunitionType::Bullets;
    PlayerFPState FPState = PlayerFPState::Idle;
    engine::Vector3 firePosition;
    engine::Quaternion fireRotation;
    BulletData BulletSettings;
    engine::Vector3 DefaultPos, CurrentPos;
    float DefaultFog = 60, CurrentFog = 60;
    std::string AmmoText, ClipText, FireModeText;  // what the HUD shows for this weapon
    int CrosshairStyle = 0;
    int shotsFired = 0;  // bullets, pellets and strikes started (a counter for reports)

    // ---- references found at creation ----
    engine::Handle<engine::Camera> PlayerCamera;
    engine::Handle<vg_FirstPersonController> Controller;
    engine::Handle<vg_SyncWeapon> SyncWeapon;
    engine::Handle<vg_Recoil> Recoil;
    engine::Handle<vg_WeaponBob> GunBob;
    engine::Handle<vg_WeaponSway> Sway;
    float DeafultSmoothSway_ = 8;  // the sway's smoothness at the hip, captured at setup
    engine::Handle<vg_WeaponAnimation> WeaponAnimation;
    engine::Handle<vg_GunManager> GunManager;
    engine::Handle<engine::AudioSource> Source, FireSource;

    // ---- input and actions ----
    void OnFire();
    void OnReload();
    void Reload(float delay);
    void Setup(bool initial);
    void DisableWeapon(bool isFastKill);
    void FastKnifeFire(std::function<void()> callBack);
    void FastGrenadeFire(std::function<void()> callBack);
    void AddBullet(int bullet);
    void FinishReload();
    void PlayReloadAudio(int part);
    void ThrowGrenade(bool fastFire, bool useDelay);
    void SetToAim();
    void DrawComplete();
    void SwitchFireMode();
    void OnPickUpAmmo(int bullets, int t_clips, int projectiles);

    bool FireRatePassed() const;
    bool m_CanFire() const;
    bool m_CanReload() const;
    bool m_CamAim() const;
    bool isGrenadeType() const { return Type() == GunType::Grenade; }
    // The one-time creation step (references, reserve converted to loose rounds); the inventory runs it
    // for every equipped weapon, so a holstered one already has its magazine.
    void Initialized();
    bool created() const { return created_; }
    // The reserve: loose rounds (Bullets) or magazines (Clips).
    int Reserve() const { return numberOfClips; }

    // Per-type shot routines (each starts with the fire-time accumulator).
    void MachineGun_Fire();
    void ShotGun_Fire();
    void Sniper_Fire();
    void GrenadeFire(bool fastFire);
    float Knife_Fire(bool quickFire);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();

  private:
    // set-up and per-frame steps (vg_Gun.cpp)
    void FindReferences();
    void InputTouch();
    void Aim();
    void UpdateFPState();
    void UpdateSpread();
    void UpdateLauncher();
    void AutoFire();
    void FireByType(bool automatic);
    void UpdateUI();
    bool IsRunning() const;
    bool IsCrouched() const;
    float Now() const;
    // shots (vg_GunFire.cpp)
    void StartAccumulator();
    void FillBulletSettings();
    void FireOneShot();
    engine::Vector3 GetBulletPosition(engine::Vector3& position, engine::Quaternion& rotation);
    void AfterShot(bool flash);
    void StartBurst();
    engine::Task BurstTask();
    engine::Task ThrowTask(bool fastFire, bool useDelay);
    engine::Task KnifeRelease();
    engine::Task FastGrenadeTask(std::function<void()> callBack);
    engine::Task DelayedCall(float seconds, std::function<void()> fn);
    void FireOneProjectile(engine::Vector3 angular);
    void PlayFireAudio();
    void PlaySecondFireSound();
    void AutoReloadAfter(float delay);
    void Kick();
    void Shake();
    void Flash(bool always);
    // reload (vg_GunReload.cpp)
    engine::Task ReloadTask(float waitTime);
    engine::Task ReloadSounds();
    void EndReload();
    void Play(const std::string& clip, engine::AudioSource* on = nullptr);

    engine::TaskHandle reloadTask_;
    bool created_ = false;
    bool launcherShown_ = true;
    EventToken ammoToken_, roundEndToken_, fireToken_, reloadToken_;
};

}  // namespace orva::game
