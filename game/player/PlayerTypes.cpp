#include "game/player/PlayerTypes.h"

#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/controls/ControlsTypes.h"
#include "game/player/vg_Autopilot.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_BodyPartManager.h"
#include "game/player/vg_DeathZone.h"
#include "game/player/vg_DrawName.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_JumpPlatform.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerCamera.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/player/vg_PlayerSettings.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/WeaponsTypes.h"

namespace orva::game {

void RegisterPlayerMovementTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterControlsTypes();
    RegisterPlayerCameraType();
    RegisterWeaponsTypes();  // the player templates carry the weapons
    engine::RegisterPhysicsTypes();  // the player template's capsule
    using reflect::Register;
    Register<MouseLook>("MouseLook")
        .field("XSensitivity", &MouseLook::XSensitivity)
        .field("YSensitivity", &MouseLook::YSensitivity)
        .field("clampVerticalRotation", &MouseLook::clampVerticalRotation)
        .field("MinimumX", &MouseLook::MinimumX)
        .field("MaximumX", &MouseLook::MaximumX)
        .field("smooth", &MouseLook::smooth)
        .field("smoothTime", &MouseLook::smoothTime);
    Register<vg_FootStepsLibrary>("vg_FootStepsLibrary")
        .base<engine::DataAsset>()
        .field("m_FootstepSounds", &vg_FootStepsLibrary::m_FootstepSounds)
        .field("WatertepSounds", &vg_FootStepsLibrary::WatertepSounds)
        .field("MetalStepSounds", &vg_FootStepsLibrary::MetalStepSounds);
    using C = vg_FirstPersonController;
    Register<C>("vg_FirstPersonController")
        .base<vg_GameComponent>()
        .field("WalkSpeed", &C::WalkSpeed)
        .field("m_RunSpeed", &C::m_RunSpeed)
        .field("m_CrouchSpeed", &C::m_CrouchSpeed)
        .field("m_ClimbSpeed", &C::m_ClimbSpeed)
        .field("m_JumpSpeed", &C::m_JumpSpeed)
        .field("JumpMinRate", &C::JumpMinRate)
        .field("AirControlMultiplier", &C::AirControlMultiplier)
        .field("m_StickToGroundForce", &C::m_StickToGroundForce)
        .field("m_GravityMultiplier", &C::m_GravityMultiplier)
        .field("RunFovEffect", &C::RunFovEffect)
        .field("KeepToCrouch", &C::KeepToCrouch)
        .field("FallDamage", &C::FallDamage)
        .field("SafeFallDistance", &C::SafeFallDistance)
        .field("DeathFallDistance", &C::DeathFallDistance)
        .field("m_MouseLook", &C::m_MouseLook)
        .field("HeatRoot", &C::HeatRoot)
        .field("CameraRoot", &C::CameraRoot)
        .field("FootStepVolume", &C::FootStepVolume)
        .field("m_StepInterval", &C::m_StepInterval)
        .field("m_RunStepInterval", &C::m_RunStepInterval)
        .field("FootStepLibrary", &C::FootStepLibrary)
        .field("m_JumpSound", &C::m_JumpSound)
        .field("m_LandSound", &C::m_LandSound)
        .field("StandIcon", &C::StandIcon)
        .field("CrouchIcon", &C::CrouchIcon)
        .method("PlatformJump", &C::PlatformJump)
        .method("PlayFootStepAudio", &C::PlayFootStepAudio)
        .method("OnJump", &C::OnJump)
        .method("OnCrouchClicked", &C::OnCrouchClicked);
    Register<vg_Ladder>("vg_Ladder")
        .base<engine::Component>()
        .field("Points", &vg_Ladder::Points)
        .field("TopCollider", &vg_Ladder::TopCollider)
        .field("BottomCollider", &vg_Ladder::BottomCollider);
    Register<vg_Autopilot>("vg_Autopilot")
        .base<engine::Component>()
        .field("WanderRadius", &vg_Autopilot::WanderRadius)
        .field("ArriveDistance", &vg_Autopilot::ArriveDistance)
        .field("GiveUpSeconds", &vg_Autopilot::GiveUpSeconds)
        .field("JumpEverySeconds", &vg_Autopilot::JumpEverySeconds);
    Register<vg_JumpPlatform>("vg_JumpPlatform")
        .base<engine::Component>()
        .field("JumpForce", &vg_JumpPlatform::JumpForce)
        .field("JumpSound", &vg_JumpPlatform::JumpSound);
    // Health, damage and synchronisation.
    vg_BodyPart::Bind();
    vg_PlayerDamageManager::Bind();
    vg_BodyPartManager::Bind();
    vg_DeathZone::Bind();
    vg_PlayerSettings::Bind();
    vg_PlayerSync::Bind();
    vg_PlayerAnimations::Bind();
    vg_DrawName::Bind();
}

ORVA_REGISTER {
    RegisterPlayerMovementTypes();
}

}  // namespace orva::game
