/*
 * Makes the player components known to reflection by running the Bind of each class in one fixed
 * sequence.
 */
#include "game/player/PlayerTypes.h"

#include "game/player/vg_Autopilot.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_BodyPartManager.h"
#include "game/player/vg_DeathZone.h"
#include "game/player/vg_DrawName.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_FootStepsLibrary.h"
#include "game/player/vg_JumpPlatform.h"
#include "game/player/vg_KillCam.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerCamera.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/player/vg_PlayerHud.h"
#include "game/player/vg_PlayerIK.h"
#include "game/player/vg_PlayerSettings.h"
#include "game/player/vg_PlayerSync.h"

namespace orva::game {

void RegisterPlayerMovementTypes() {
    // The flag lasts for the whole process, not for one world. It is set before the first Bind, so
    // a nested call made during registration returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    MouseLook::Bind();
    vg_FootStepsLibrary::Bind();
    vg_PlayerCamera::Bind();
    vg_FirstPersonController::Bind();
    // This class and MouseLook have no include under their own names; their declarations arrive
    // through the vg_ headers above, so removing an include that looks unused can break this list.
    vg_Ladder::Bind();
    vg_Autopilot::Bind();
    vg_JumpPlatform::Bind();
    // Health, damage and synchronisation.
    vg_BodyPart::Bind();
    vg_PlayerDamageManager::Bind();
    vg_BodyPartManager::Bind();
    vg_DeathZone::Bind();
    vg_PlayerSettings::Bind();
    vg_PlayerSync::Bind();
    vg_PlayerAnimations::Bind();
    vg_DrawName::Bind();
    vg_PlayerHud::Bind();
    vg_PlayerIK::Bind();
    vg_KillCam::Bind();
}

}  // namespace orva::game
