// vg_GunReload.cpp -- vg_Gun's reloads (whole magazine and round by round) and ammunition pick-ups.
#include "engine/core/World.h"
#include "game/match/vg_UIReferences.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_WeaponAnimation.h"

namespace orva::game {

void vg_Gun::OnReload() {
    if (m_CanReload() && !isReloading) Reload(0.2f);
}

void vg_Gun::Reload(float delay) {
    // isReloading is set only after the delay, so the running task is what stops a second call
    // during the wait.
    if (IsTaskRunning(reloadTask_)) return;
    reloadTask_ = StartTask(ReloadTask(delay));
}

// Blocks firing and aiming at once, waits, then either hands over to the round-by-round animation
// or times the whole reload itself and closes with EndReload.
engine::Task vg_Gun::ReloadTask(float waitTime) {
    CanFire = false;
    isAimed = false;
    // A split reload outlives its task with isReloading still true. A new task then leaves here,
    // and the reload under way gives CanFire back.
    if (isReloading) co_return;
    co_await engine::WaitForSeconds(waitTime);
    // inReloadMode lets an owed reload through even with an empty reserve. With neither, the code
    // drops to EndReload, which restores firing.
    if (Reserve() > 0 || inReloadMode) {
        isReloading = true;
        // With 8 per clip, 5 left and a reserve of 2, missing is min(3, 2) = 2.
        int missing = std::min(bulletsPerClip - bulletsLeft, Reserve());
        if (WeaponAnimation && (Type() == GunType::Shotgun || SplitReloadAnimation)) {
            // The round-by-round reload owns the bookkeeping from here (AddBullet, FinishReload).
            WeaponAnimation->SplitReload(Info ? Info->ReloadTime : 1, missing);
            co_return;
        }
        if (WeaponAnimation) WeaponAnimation->Reload(Info ? Info->ReloadTime : 1);
        if (!SoundReloadByAnim) StartTask(ReloadSounds());
        // Clips: the magazine is spent when the reload starts, so an owed reload does not spend another.
        if (AmmoType == AmmunitionType::Clips && !inReloadMode) --numberOfClips;
        co_await engine::WaitForSeconds(Info ? Info->ReloadTime : 1);
        if (AmmoType == AmmunitionType::Bullets) {
            // In Bullets mode numberOfClips counts loose rounds. With 30 per clip, 12 left and 10
            // in reserve, 10 move: 22 loaded, 0 in reserve.
            int moved = std::min(bulletsPerClip - bulletsLeft, numberOfClips);
            numberOfClips -= moved;
            bulletsLeft += moved;
        } else {
            // In Clips mode the magazine is simply full again; rounds left in the old one are not
            // added to the reserve.
            bulletsLeft = bulletsPerClip;
        }
    }
    EndReload();
}

void vg_Gun::EndReload() {
    UpdateUI();
    CanAim = true;
    isReloading = false;
    CanFire = true;
    inReloadMode = false;
}

engine::Task vg_Gun::ReloadSounds() {
    // A third of the reload time separates the sounds: a ReloadTime of 3 gives 1 s.
    float t = (Info ? Info->ReloadTime : 1) / 3;
    Play(ReloadSound);
    if (GunManager) GunManager->HeadAnimation(1, 1);
    if (!ReloadSound2.empty()) {
        if (Type() == GunType::Shotgun) {
            // One insert sound per missing round: 8 per clip with 5 left plays 3, each followed by
            // t / 3 + 0.025 s. The minimum of 1 also keeps the division below from dividing by
            // zero.
            int count = std::max(1, bulletsPerClip - bulletsLeft);
            for (int i = 0; i < count; ++i) {
                Play(ReloadSound2);
                co_await engine::WaitForSeconds(t / count + 0.025f);
            }
        } else {
            co_await engine::WaitForSeconds(t);
            Play(ReloadSound2);
        }
    }
    if (!ReloadSound3.empty()) {
        co_await engine::WaitForSeconds(t);
        Play(ReloadSound3);
        if (GunManager) GunManager->HeadAnimation(2, 1);
    }
    co_await engine::WaitForSeconds(0.65f);
    if (GunManager) GunManager->HeadAnimation(0, 1);
}

void vg_Gun::AddBullet(int bullet) {
    // Bullets mode pays for each round as it goes in; Clips mode pays once, in FinishReload.
    if (AmmoType == AmmunitionType::Bullets) numberOfClips -= bullet;
    bulletsLeft += bullet;
    UpdateUI();
}

// A round-by-round reload spends one magazine in Clips mode however many rounds it inserted.
void vg_Gun::FinishReload() {
    if (AmmoType == AmmunitionType::Clips) --numberOfClips;
    CanAim = true;
    isReloading = false;
    CanFire = true;
    inReloadMode = false;
    UpdateUI();
}

void vg_Gun::PlayReloadAudio(int part) {
    if (SoundReloadByAnim) return;
    Play(part == 0 ? ReloadSound : part == 1 ? ReloadSound2 : ReloadSound3);
}

void vg_Gun::OnPickUpAmmo(int bullets, int t_clips, int projectiles) {
    if (Type() == GunType::Knife) return;
    vg_UIReferences* ui = vg_UIReferences::Instance();
    std::string name = Info ? Info->Name : std::string();
    if (AmmoType == AmmunitionType::Clips) {
        // The cap limits only what is added: 3 held, 4 picked up and a maximum of 5 gives 5, while
        // a count already above the maximum is left alone.
        if (numberOfClips < maxNumberOfClips)
            numberOfClips = std::min(numberOfClips + t_clips, maxNumberOfClips);
    } else if (isGrenadeType()) {
        numberOfClips += projectiles;
        if (ui) ui->AddLeftNotifier("+" + std::to_string(projectiles) + " " + name);
    } else {
        // Magazines are turned into rounds: 2 clips of 30 plus 10 bullets add 70. No maximum
        // applies in this branch.
        int added = bulletsPerClip * t_clips + bullets;
        numberOfClips += added;
        if (ui) ui->AddLeftNotifier("+" + std::to_string(added) + " " + name + " Bullets");
    }
    UpdateUI();
}

}  // namespace orva::game
