/*
 * Registers the game-mode types for reflection; a static flag makes each call after the first do
 * nothing.
 */
#include "game/modes/ModesTypes.h"

#include "game/modes/vg_FlagBase.h"
#include "game/modes/vg_FlagInfo.h"
#include "game/modes/vg_GameModeObject.h"

namespace orva::game {

void RegisterModesTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    vg_GameModeObject::Bind();
    vg_FlagBase::Bind();
    vg_FlagInfo::Bind();
}

}  // namespace orva::game
