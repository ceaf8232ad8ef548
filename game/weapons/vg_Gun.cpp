/*
 * Runs a first-person gun from creation through drawing, use and holstering. Initialized gathers
 * references and remembers the resting values, OnEnable plays the draw and holds fire until
 * DrawComplete, and OnUpdate turns input into shots, aim, spread and the state sent to other
 * peers. DisableWeapon and OnDisable turn an interrupted reload into inReloadMode, which the next
 * draw picks up. Camera, sway and bob belong to the player rather than to the gun, so what aiming
 * changes there must be put back or set anew.
 */
#include "game/weapons/vg_Gun.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameTexts.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/match/vg_UIReferences.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_PlayerSettings.h"
#include "game/weapons/vg_AutoWeaponFire.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_Recoil.h"
#include "game/weapons/vg_SyncWeapon.h"
#include "game/weapons/vg_WeaponAnimation.h"
#include "game/weapons/vg_WeaponBob.h"
#include "game/weapons/vg_WeaponSway.h"

namespace orva::game {

using engine::Vector3;

// One set of counters shared by the guns; vg_Bullet adds to its hits when a local player's real
// bullet strikes a body part.
WeaponStats& vg_Gun::Stats() {
    return engine::WorldStatic<WeaponStats>::Get();
}

float vg_Gun::Now() const {
    return world().time().time();
}

// Without a controller the gun counts as neither running nor crouched, so a missing one never
// holds back aiming or firing.
bool vg_Gun::IsRunning() const {
    return Controller && Controller->State == PlayerState::Running;
}

bool vg_Gun::IsCrouched() const {
    return Controller && Controller->State == PlayerState::Crouching;
}

// ---- creation ----

void vg_Gun::Awake() {
    vg_GunBase::Awake();
    Initialized();
}

void vg_Gun::Initialized() {
    // A second pass would do harm: the reserve would be multiplied again, and the spread defaults
    // could be taken from values Aim had already halved.
    if (created_) return;
    created_ = true;
    FindReferences();
    if (!FireSource) {
        FireSource = gameObject()->AddComponent<engine::AudioSource>();
        FireSource->playOnAwake = false;
    }
    DefaultSpreat = baseSpread;
    DefaultMaxSpread = maxSpread;
    spread = baseSpread;
    // Must be known before Setup, which decides by it whether to convert the reserve.
    if (vg_GameData* data = vg_GameData::Instance()) AmmoType = data->AmmoType;
    Setup(false);
}

// Player-wide parts are searched from the root, the weapon's owners upwards and its animation
// downwards; passing true includes inactive objects. The camera named in the player's settings is
// preferred, and the first one found under the root is the fallback.
void vg_Gun::FindReferences() {
    engine::Transform* root = transform()->root();
    Controller = root->gameObject()->GetComponent<vg_FirstPersonController>();
    SyncWeapon = gameObject()->GetComponentInParent<vg_SyncWeapon>(true);
    Recoil = root->gameObject()->GetComponentInChildren<vg_Recoil>(true);
    GunBob = root->gameObject()->GetComponentInChildren<vg_WeaponBob>(true);
    Sway = root->gameObject()->GetComponentInChildren<vg_WeaponSway>(true);
    GunManager = gameObject()->GetComponentInParent<vg_GunManager>(true);
    WeaponAnimation = gameObject()->GetComponentInChildren<vg_WeaponAnimation>(true);
    Source = gameObject()->GetComponent<engine::AudioSource>();
    if (auto* settings = root->gameObject()->GetComponent<vg_PlayerSettings>())
        PlayerCamera = dynamic_cast<engine::Camera*>(settings->PlayerCamera.get());
    if (!PlayerCamera) PlayerCamera = root->gameObject()->GetComponentInChildren<engine::Camera>(true);
}

// Refills the clip and takes the current pose and view angle as the resting ones, so call it only
// while the gun is not aimed. The steps guarded by !initial are for the single call from
// Initialized.
void vg_Gun::Setup(bool initial) {
    bulletsLeft = bulletsPerClip;
    DefaultPos = transform()->localPosition();
    if (!PlayerCamera) FindReferences();
    if (PlayerCamera) DefaultFog = CurrentFog = PlayerCamera->fieldOfView;
    if (!initial && Sway) DeafultSmoothSway_ = Sway->SmoothAmount;
    // From here on the reserve counts loose bullets in this mode: 4 clips of 30 become 120.
    if (!initial && AmmoType == AmmunitionType::Bullets) numberOfClips *= bulletsPerClip;
    CanAim = true;
    Info = LookUpInfo();
}

// ---- drawing and holstering ----

void vg_Gun::OnEnable() {
    vg_GunBase::OnEnable();
    Play(TakeSound);
    // Stays off until the draw ends, so m_CanFire refuses shots during the animation.
    CanFire = false;
    UpdateUI();
    if (!WeaponAnimation) {
        CanAim = CanFire = true;
        if (inReloadMode) Reload(0.2f);
    } else {
        // The value DrawWeapon returns is the delay, so the gun becomes usable as the animation
        // ends.
        Invoke("DrawComplete", WeaponAnimation->DrawWeapon());
    }
    // These handlers capture this gun, so each token must be removed in OnDisable; otherwise a
    // holstered gun would still answer taps and ammo kits.
    ammoToken_ = vg_EventHandler::OnKitAmmo().Add([this](int b, int c, int p) { OnPickUpAmmo(b, c, p); });
    // Clearing m_enable stops OnUpdate altogether, input and aim included.
    roundEndToken_ = vg_EventHandler::OnRoundEnd().Add([this] { m_enable = false; });
    fireToken_ = vg_TouchHelper::OnFireClick().Add([this] { OnFire(); });
    reloadToken_ = vg_TouchHelper::OnReload().Add([this] { OnReload(); });
    GunType t = Type();
    CrosshairStyle = t == GunType::Shotgun ? 2 : t == GunType::Knife ? 1 : t == GunType::Grenade ? 3 : 0;
    if (vg_UCrosshair* cross = vg_UCrosshair::Find()) cross->Change(CrosshairStyle);
    FireModeText = t == GunType::Machinegun                       ? vg_GameTexts::FireTypeAuto
                   : t == GunType::Burst                          ? vg_GameTexts::FireTypeSemi
                   : t == GunType::Grenade || t == GunType::Knife ? std::string("--")
                                                                  : vg_GameTexts::FireTypeSingle;
}

void vg_Gun::DrawComplete() {
    CanAim = CanFire = true;
    // Takes up the reload that holstering cut off, unless one has started in the meantime.
    if (inReloadMode && !isReloading) Reload(0.2f);
}

void vg_Gun::DisableWeapon(bool isFastKill) {
    CanAim = false;
    // isReloading has to fall, as it would block firing after the next draw; inReloadMode keeps
    // the memory that a reload is still owed.
    if (isReloading) {
        isReloading = false;
        inReloadMode = true;
    }
    CanFire = false;
    if (WeaponAnimation) WeaponAnimation->HideWeapon();
    if (GunManager) GunManager->HeadAnimation(0, 1);
    if (PlayerCamera) PlayerCamera->fieldOfView = DefaultFog;
    // On a fast kill the running tasks are left alone here; OnDisable still stops them once the
    // object goes inactive.
    if (!isFastKill) StopAllTasks();
}

void vg_Gun::OnDisable() {
    vg_EventHandler::OnKitAmmo().Remove(&ammoToken_);
    vg_EventHandler::OnRoundEnd().Remove(&roundEndToken_);
    vg_TouchHelper::OnFireClick().Remove(&fireToken_);
    vg_TouchHelper::OnReload().Remove(&reloadToken_);
    isAimed = false;
    isFiring = false;
    // The camera is shared, and another gun's Setup takes the angle it finds as its default, so a
    // zoomed view left behind would stick.
    if (PlayerCamera) PlayerCamera->fieldOfView = DefaultFog;
    // Tasks and named calls are separate mechanisms, so both are stopped. A pending DrawComplete
    // would otherwise enable firing on a holstered gun.
    StopAllTasks();
    CancelInvoke();
    isBursting = grenadeFired = alreadyKnife = false;
    if (isReloading) {
        isReloading = false;
        inReloadMode = true;
    }
    vg_GunBase::OnDisable();
}

// ---- per frame ----

void vg_Gun::OnUpdate() {
    if (!m_enable) return;
    // The order matters: input sets isAimed and isFiring, Aim derives the spread limits from them,
    // and UpdateSpread clamps to those limits last.
    InputTouch();
    Aim();
    UpdateFPState();
    UpdateSpread();
    if (isGrenadeType()) UpdateLauncher();
    if (vg_UCrosshair* cross = vg_UCrosshair::Find()) {
        cross->OnAim(isAimed && !isReloading);
        cross->OnCrouch(IsCrouched());
    }
}

void vg_Gun::InputTouch() {
    vg_GameData* data = vg_GameData::Instance();
    // Typing in the chat must not act on the gun, or a typed B would switch the fire mode.
    if (data && data->isChating) return;
    vg_TouchHelper* touch = vg_TouchHelper::Instance();
    bool fireDown = touch && touch->FireDown;
    bool autoFire = data && data->AutoWeaponFire && vg_AutoWeaponFire::Instance();
    GunType t = Type();
    // Holding the button fires only the machine gun here; a tap arrives separately through OnFire,
    // hooked up in OnEnable.
    if (autoFire)
        AutoFire();
    else if (t == GunType::Machinegun && fireDown && m_CanFire())
        MachineGun_Fire();
    if (t != GunType::Knife && t != GunType::Grenade) isAimed = touch && touch->isAim && m_CamAim();
    if (engine::Input::Of(world()).GetKeyDown(engine::KeyCode::B)) SwitchFireMode();
    // Skipped under auto fire, where AutoFire has already set isFiring and the button would
    // overwrite it.
    if (t != GunType::Knife && t != GunType::Grenade && !autoFire) isFiring = fireDown && m_CanFire();
}

// Call only when vg_AutoWeaponFire has an instance, as InputTouch checks; the pointer is used
// untested.
void vg_Gun::AutoFire() {
    vg_AutoWeaponFire* af = vg_AutoWeaponFire::Instance();
    isFiring = af->Fire();
    if (isFiring && m_CanFire()) FireByType(true);
}

void vg_Gun::Aim() {
    bool aimed = isAimed && !isReloading;
    Vector3 targetPos = aimed ? AimPosition : DefaultPos;
    float targetFov = aimed ? AimFog : DefaultFog;
    // Aiming halves both spread limits, so 2 and 6 become 1 and 3. A sniper's limits both become
    // 0.01, which pins the spread there while standing. They are computed from the saved defaults
    // each frame, so the halving does not add up.
    if (aimed) {
        bool sniper = Type() == GunType::Sniper;
        baseSpread = sniper ? 0.01f : DefaultSpreat * 0.5f;
        maxSpread = sniper ? 0.01f : DefaultMaxSpread * 0.5f;
    } else {
        baseSpread = DefaultSpreat;
        maxSpread = DefaultMaxSpread;
    }
    float dt = world().time().deltaTime();
    Vector3 p = transform()->localPosition();
    // Lerp covers a share of what is left: at 0.02 s and AimSmooth 10 that is a fifth of the
    // remaining way each frame, slowing near the end. MoveTowards goes at a constant speed
    // instead.
    CurrentPos = useSmooth ? Vector3::Lerp(p, targetPos, dt * AimSmooth)
                           : Vector3::MoveTowards(p, targetPos, dt * AimSmooth);
    transform()->setLocalPosition(CurrentPos);
    if (!BlockAimFoV && PlayerCamera) {
        float runFov = Controller ? Controller->RunFov : 0;
        // With smoothing the view angle closes three times as fast as the pose: 0.6 of the gap
        // instead of 0.2 in the same example.
        float k = dt * AimSmooth * (useSmooth ? 3 : 1);
        PlayerCamera->fieldOfView = engine::Mathf::Lerp(PlayerCamera->fieldOfView, targetFov + runFov, k);
        CurrentFog = PlayerCamera->fieldOfView;
    }
    if (GunBob) {
        GunBob->Intensity = aimed ? 0.01f : 1;
        GunBob->isAimed = aimed;
    }
    if (Sway) {
        Sway->Smooth = aimed ? DeafultSmoothSway_ * 2.5f : DeafultSmoothSway_;
        Sway->Amount = aimed ? AimSwayAmount : Sway->MovementAmount;
    }
}

// Jumps to the aimed pose at once; if the player is not aiming, Aim moves the gun back over the
// next frames.
void vg_Gun::SetToAim() {
    transform()->setLocalPosition(AimPosition);
}

// The first match wins: reloading hides firing, firing hides aiming, and aiming hides running.
void vg_Gun::UpdateFPState() {
    if (isReloading)
        FPState = PlayerFPState::Reloading;
    else if (isFiring)
        FPState = isAimed ? PlayerFPState::FireAiming : PlayerFPState::Firing;
    else if (isAimed)
        FPState = PlayerFPState::Aiming;
    else if (IsRunning())
        FPState = PlayerFPState::Running;
    else
        FPState = PlayerFPState::Idle;
    if (SyncWeapon) SyncWeapon->SetState(FPState, GunID);
}

// Per frame, not scaled by frame time (as the weapons are tuned).
void vg_Gun::UpdateSpread() {
    bool crouched = IsCrouched();
    if (isFiring)
        spread += crouched ? spreadPerSecond * 0.5f : spreadPerSecond;
    else
        spread -= decreaseSpreadPerSec;
    float lower = crouched ? baseSpread * 0.5f : baseSpread;
    // When aiming lowers maxSpread, a wide spread drops at once: 5 becomes 3 if the limit falls
    // from 6 to 3. Crouching halves only the lower limit, from 1 to 0.5.
    spread = engine::Mathf::Clamp(spread, lower, maxSpread);
}

void vg_Gun::UpdateLauncher() {
    bool shown = bulletsLeft > 0 || isReloading;
    // Acts only on a change, so the objects are not switched and the peers not told every frame. A
    // reload counts as loaded, which shows the round while it is being put in.
    if (shown == launcherShown_) return;
    launcherShown_ = shown;
    activeGrenade = shown;
    for (auto& o : OnAmmoLauncher)
        if (o) o->SetActive(shown);
    if (SyncWeapon) SyncWeapon->SyncOffAmmoGrenade(shown);
}

// ---- conditions ----

bool vg_Gun::FireRatePassed() const {
    // nextFireTime serves as the start of the wait: with FireRate 0.1 and a value of 5.0, the test
    // fails at 5.05 and passes at 5.2. Without Info it never passes.
    return Info && Info->FireRate < Now() - nextFireTime;
}

// Says nothing about the fire rate, which FireRatePassed tests separately. When the game data is
// absent, running blocks fire.
bool vg_Gun::m_CanFire() const {
    vg_GameData* data = vg_GameData::Instance();
    bool runOk = (data && data->CanFireWhileRunning) || !IsRunning();
    return bulletsLeft >= 1 && CanFire && !isReloading && runOk;
}

bool vg_Gun::m_CanReload() const {
    bool ok = bulletsLeft < bulletsPerClip && Reserve() > 0 && !IsRunning() && !isReloading;
    if (ok && Type() == GunType::Knife) ok = Now() <= nextFireTime;
    return ok;
}

bool vg_Gun::m_CamAim() const {
    return CanAim && !IsRunning();
}

// ---- fire mode and HUD ----

void vg_Gun::SwitchFireMode() {
    // Cycles automatic, burst, single and back, skipping modes the gun does not allow: with
    // CanSemi false and the others true, B alternates between Machinegun and Pistol. Other gun
    // types match no branch and stay as they are.
    if (!Info) return;
    GunType t = Info->Type;
    GunType next = t;
    if (t == GunType::Machinegun)
        next = CanSemi ? GunType::Burst : CanSingle ? GunType::Pistol : t;
    else if (t == GunType::Burst)
        next = CanSingle ? GunType::Pistol : CanAuto ? GunType::Machinegun : t;
    else if (t == GunType::Pistol)
        next = CanAuto ? GunType::Machinegun : CanSemi ? GunType::Burst : t;
    if (next == t) return;
    // The mode is stored in the record Info points to, not in a field of the gun, so other readers
    // of that record see it too.
    Info->Type = next;
    FireModeText = next == GunType::Machinegun ? vg_GameTexts::FireTypeAuto
                   : next == GunType::Burst    ? vg_GameTexts::FireTypeSemi
                                               : vg_GameTexts::FireTypeSingle;
    if (GunManager) GunManager->PlaySound(0);
}

void vg_Gun::UpdateUI() {
    if (Type() == GunType::Knife) {
        AmmoText = "--";
        ClipText = "/ --";
        return;
    }
    AmmoText = std::to_string(bulletsLeft);
    ClipText = "/ " + std::to_string(Reserve());
}

// Stays silent on an empty name, a missing source or an unknown clip, so callers can pass optional
// sounds unchecked.
void vg_Gun::Play(const std::string& clip, engine::AudioSource* on) {
    if (clip.empty()) return;
    engine::AudioSource* s = on ? on : Source.get();
    if (!s || !engine::Audio::Of(world()).FindClip(clip)) return;
    s->PlayOneShot(clip);
}

void vg_Gun::Bind() {
    using G = vg_Gun;
    // DrawComplete must keep this exact name, because OnEnable schedules it by that string.
    reflect::Register<G>("vg_Gun")
        .base<vg_GunBase>()
        .field("SoundReloadByAnim", &G::SoundReloadByAnim)
        .field("TakeSound", &G::TakeSound)
        .field("FireSound", &G::FireSound)
        .field("DryFireSound", &G::DryFireSound)
        .field("ReloadSound", &G::ReloadSound)
        .field("ReloadSound2", &G::ReloadSound2)
        .field("ReloadSound3", &G::ReloadSound3)
        .field("DelaySource", &G::DelaySource)
        .field("BulletName", &G::BulletName)
        .field("grenade", &G::grenade)
        .field("muzzleFlash", &G::muzzleFlash)
        .field("muzzlePoint", &G::muzzlePoint)
        .field("shell", &G::shell)
        .field("CanAuto", &G::CanAuto)
        .field("CanSemi", &G::CanSemi)
        .field("CanSingle", &G::CanSingle)
        .field("pelletsPerShot", &G::pelletsPerShot)
        .field("delayForSecondFireSound", &G::delayForSecondFireSound)
        .field("roundsPerBurst", &G::roundsPerBurst)
        .field("lagBetweenShots", &G::lagBetweenShots)
        .field("OnAmmoLauncher", &G::OnAmmoLauncher)
        .field("ThrowByAnimation", &G::ThrowByAnimation)
        .field("impactForce", &G::impactForce)
        .field("bulletSpeed", &G::bulletSpeed)
        .field("AutoReload", &G::AutoReload)
        .field("SplitReloadAnimation", &G::SplitReloadAnimation)
        .field("bulletsPerClip", &G::bulletsPerClip)
        .field("numberOfClips", &G::numberOfClips)
        .field("maxNumberOfClips", &G::maxNumberOfClips)
        .field("DelayFire", &G::DelayFire)
        .field("baseSpread", &G::baseSpread)
        .field("maxSpread", &G::maxSpread)
        .field("spreadPerSecond", &G::spreadPerSecond)
        .field("decreaseSpreadPerSec", &G::decreaseSpreadPerSec)
        .field("RecoilAmount", &G::RecoilAmount)
        .field("RecoilSpeed", &G::RecoilSpeed)
        .field("ShakeIntense", &G::ShakeIntense)
        .field("AimPosition", &G::AimPosition)
        .field("useSmooth", &G::useSmooth)
        .field("AimSmooth", &G::AimSmooth)
        .field("AimFog", &G::AimFog)
        .field("AimSwayAmount", &G::AimSwayAmount)
        .field("BlockAimFoV", &G::BlockAimFoV)
        .method("DrawComplete", &G::DrawComplete)
        .method("OnFire", &G::OnFire)
        .method("OnReload", &G::OnReload)
        .method("Reload", &G::Reload)
        .method("AddBullet", &G::AddBullet)
        .method("FinishReload", &G::FinishReload)
        .method("PlayReloadAudio", &G::PlayReloadAudio)
        .method("ThrowGrenade", &G::ThrowGrenade)
        .method("SetToAim", &G::SetToAim);
}

}  // namespace orva::game
