// vg_WeaponAnimation.h -- the first-person weapon's animation states and their lengths, and the
// round-by-round reload that inserts rounds into the gun one at a time.
//
// Clip lengths are designer settings; the state last played is kept in CurrentState (and played on
// an Animator of the object when it has one), so the timing the gun relies on runs headless.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "game/core/Enums.h"

namespace orva::engine {
class Animator;
}

namespace orva::game {

class vg_Gun;

class vg_WeaponAnimation : public engine::Component {
  public:
    // ---- designer settings ----
    int m_AnimationType = 1;  // 0: legacy clips by name, 1: a state machine
    float DrawLength = 0.5f, HideLength = 0.3f, FireLength = 0.1f, FireAimLength = 0.1f;
    float KnifeLength = 0.4f, QuickFireLength = 0.3f, ReloadLength = 1;
    float StartReloadLength = 0.3f, InsertLength = 0.5f, AfterReloadLength = 0.3f;
    float FireSpeed = 1, DrawSpeed = 1, HideSpeed = 1;
    float InsertSpeed = 1;  // seconds per inserted round
    bool DrawAfterFire = false;

    // ---- run time ----
    engine::Handle<vg_Gun> ParentGun;
    bool cancelReload = false;
    std::string CurrentState;  // the state last played ("Fire", "Insert", ...)
    float CurrentSpeed = 1;
    int insertedRounds = 0;  // rounds the current round-by-round reload has inserted

    // Each returns the seconds the animation takes.
    float Fire();
    float AimFire();
    float KnifeFire(bool Quickfire);
    float FireGrenade(bool fastFire);
    float DrawWeapon();
    void HideWeapon();
    void Reload(float ReloadTime);
    void SplitReload(float ReloadTime, int Bullets);
    void CancelReload() { cancelReload = true; }
    float GetFireLenght() const { return FireAimLength / FireSpeed; }
    float GetDrawLenght() const { return DrawLength / DrawSpeed; }
    float GetFirePlusDrawLenght() const { return GetFireLenght() + GetDrawLenght(); }
    // Animation event: starts the gun's throw.
    void ThrowProjectile();

    void Awake() override;

    static void Bind();

  private:
    void PlayState(const std::string& state, float speed);
    engine::Task SplitReloadTask(float ReloadTime, int Bullets);
    engine::Task QuickThrowSequence();
    engine::Task DrawAfter(float seconds);
};

}  // namespace orva::game
