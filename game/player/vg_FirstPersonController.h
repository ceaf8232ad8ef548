// vg_FirstPersonController.h -- moves the local player's capsule: walk, run, crouch, jump, ladders,
// jump platforms, fall damage, view rotation and footsteps. Inert on remote copies.
#pragma once

#include <string>

#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Contacts.h"
#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"
#include "game/player/MouseLook.h"
#include "game/player/vg_FootStepsLibrary.h"
#include "game/player/vg_Ladder.h"

namespace orva::game {

class vg_Joystick;

class vg_FirstPersonController : public vg_GameComponent, public engine::PhysicsListener {
  public:
    static void Bind();
    // ---- designer settings (player template) ----
    PlayerState State = PlayerState::Idle;
    float WalkSpeed = 4.5f;
    float m_RunSpeed = 8;
    float m_CrouchSpeed = 2.5f;
    float m_ClimbSpeed = 1;
    float m_JumpSpeed = 6;
    float JumpMinRate = 0.82f;
    float AirControlMultiplier = 0.8f;
    float m_StickToGroundForce = 10;
    float m_GravityMultiplier = 2;
    bool RunFovEffect = true;
    bool KeepToCrouch = true;
    bool FallDamage = true;
    float SafeFallDistance = 3;
    float DeathFallDistance = 15;
    MouseLook m_MouseLook;
    engine::Handle<engine::Transform> HeatRoot;
    engine::Handle<engine::Transform> CameraRoot;
    float FootStepVolume = 0.25f;
    float m_StepInterval = 5;
    float m_RunStepInterval = 3;
    engine::Handle<vg_FootStepsLibrary> FootStepLibrary;
    std::string m_JumpSound, m_LandSound;  // clip names
    std::string StandIcon, CrouchIcon;     // sprite names

    // ---- life of the character ----
    bool m_Jump = false;
    engine::Vector2 m_Input;
    engine::Vector3 m_MoveDir;
    uint8_t m_CollisionFlags = engine::CollidedNone;
    bool m_PreviouslyGrounded = false;
    bool m_Jumping = false;
    bool Crounching = false;
    engine::Vector3 Velocity;
    float VelocityMagnitude = 0;
    bool Finish = false;
    engine::Vector3 defaultCameraRPosition;
    bool isClimbing = false;
    engine::Handle<vg_Ladder> m_Ladder;
    bool MoveToStarted = false;
    float PostGroundVerticalPos = 0;
    bool isFalling = false;
    int JumpDirection = 0;  // 0 undecided, 1 rising, -1 falling
    float HigherPointOnJump = 0;
    float lastJumpTime = 0;
    int WeaponWeight = 1;
    bool hasTouchGround = false;
    bool JumpInmune = false;
    engine::Vector3 desiredMove;
    float VerticalInput = 0, HorizontalInput = 0;
    float fallingTime = 0;
    float RunFov = 0;
    bool hasPlatformJump = false;
    float PlatformJumpForce = 0;
    // Shown by the HUD state icon.
    std::string PlayerStateIcon;
    // Clip last played on the player's own source (headless runs have no audio device).
    std::string lastPlayedClip;

    // ---- interface ----
    void PlatformJump(float force);
    // Plays one footstep for the surface below (the flag is ignored).
    void PlayFootStepAudio(bool = false);
    bool isGrounded() const;
    float speed() const { return speed_; }
    // Stores value minus the weapon's weight, clamped to [2, 10].
    void setSpeed(float value);
    // True on the peer that moves this player (no networked object, or this peer owns it). Asked each
    // time: a networked copy learns its owner after it is created.
    bool isLocal() const;

    // Touch buttons.
    void OnJump();
    void OnCrouchClicked();

    // ---- lifecycle ----
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;

  private:
    void Land();
    void TrackFall(float height);
    void EvaluateFall(float landingHeight);
    void ShapeCrouch();
    void ReadInput();
    void UpdateState(float vertical);
    void GroundMove();
    void ClimbStep();
    void SetCrouch(bool crouch);
    bool HasHeadroom() const;
    void ToggleClimbing();
    engine::Task MoveTo(engine::Vector3 target, bool down);
    // Plays a clip once on the player's audio source (none: only remembered).
    void Play(const std::string& clip);
    bool InputBlocked() const;

    float speed_ = 4.5f;
    engine::Handle<engine::CharacterController> controller_;
    EventToken roundEnd_, changeWeapon_, crouch_, jump_;
};

}  // namespace orva::game
