#include "game/player/PlayerTypes.h"

#include "game/player/vg_Autopilot.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_FootStepsLibrary.h"
#include "game/player/vg_JumpPlatform.h"
#include "game/player/vg_PlayerCamera.h"

namespace orva::game {

void RegisterPlayerMovementTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    MouseLook::Bind();
    vg_FootStepsLibrary::Bind();
    vg_PlayerCamera::Bind();
    vg_FirstPersonController::Bind();
    vg_Ladder::Bind();
    vg_Autopilot::Bind();
    vg_JumpPlatform::Bind();
}

}  // namespace orva::game
