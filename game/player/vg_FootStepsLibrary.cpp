/*
 * Registers the clip lists under their field names; vg_FirstPersonController::PlayFootStepAudio
 * picks one by surface and reorders it as it plays.
 */
#include "game/player/vg_FootStepsLibrary.h"

#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_FootStepsLibrary::Bind() {
    reflect::Register<vg_FootStepsLibrary>("vg_FootStepsLibrary")
        .base<engine::DataAsset>()
        .field("m_FootstepSounds", &vg_FootStepsLibrary::m_FootstepSounds)
        .field("WatertepSounds", &vg_FootStepsLibrary::WatertepSounds)
        .field("MetalStepSounds", &vg_FootStepsLibrary::MetalStepSounds);
}

}  // namespace orva::game
