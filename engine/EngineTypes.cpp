/*
 * Passes one start-up call on to each engine folder's registrar, core types first. Nothing here
 * remembers an earlier call, so each registrar has to cope with being called again.
 */
#include "engine/EngineTypes.h"

#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/CoreTypes.h"
#include "engine/input/KeyCode.h"
#include "engine/nav/NavTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"

namespace orva::engine {

void RegisterEngineTypes() {
    RegisterCoreTypes();
    RegisterInputTypes();
    RegisterPhysicsTypes();
    RegisterNavTypes();
    ui::RegisterUiTypes();
    RegisterAnimTypes();
    RegisterAudioTypes();
    RegisterRenderTypes();
}

}  // namespace orva::engine
