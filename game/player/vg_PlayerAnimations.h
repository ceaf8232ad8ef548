// vg_PlayerAnimations.h -- the third-person body's animator parameters on remote copies: walking blend,
// turning, ground, upper-body weapon state, hit reactions and fire animations.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Vector3.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/player/vg_FootStepsLibrary.h"

namespace orva::game {

class vg_PlayerAnimations : public vg_GameComponent {
  public:
    bool m_Update = true;
    engine::Handle<engine::Animator> m_animator;
    engine::Handle<engine::Transform> PlayerRoot;

    // ---- last values from the stream (written by the player synchronisation) ----
    bool grounded = true;
    int state = 0;  // PlayerState
    engine::Vector3 velocity;
    PlayerFPState FPState = PlayerFPState::Idle;
    bool isWeaponsBlocked = false;

    // ---- derived every frame ----
    engine::Vector3 localVelocity;
    float movementSpeed = 0, lastYRotation = 0, vertical = 0, horizontal = 0, turnSpeed = 0, TurnLerp = 0;
    bool parent = false;
    bool HitType = false;
    GunType cacheWeaponType = GunType::Machinegun;
    int HitsPlayed = 0;  // hit reactions shown (read by tests)

    // ---- remote footsteps (for the life of the copy) ----
    engine::Handle<vg_FootStepsLibrary> FootStepLibrary;
    engine::Handle<engine::AudioSource> StepSource;
    float m_StepCycle = 0, m_NextStep = 0, m_StepInterval = 5, m_RunStepInterval = 3;
    bool useFootSteps = false;

    static void Bind();

    void OnGetHit();
    void HitPlayer();
    void SetNetworkWeapon(GunType type);
    GunType GetCurretWeaponType() const { return cacheWeaponType; }
    void OnWeaponBlock(bool blocked);
    void PlayFireAnimation(GunType type);

    void Awake() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

  private:
    void PlayFootStep();
    int shownGunType_ = -2;
};

}  // namespace orva::game
