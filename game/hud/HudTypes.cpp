/*
 * Binds the HUD widget types to the reflection registry; a static flag makes every call after the
 * first return without registering again.
 */
#include "game/hud/HudTypes.h"

#include "game/hud/vg_ClampIcon.h"
#include "game/hud/vg_DamageIndicator.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/hud/vg_UCrosshairInfo.h"

namespace orva::game {

void RegisterHudTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    vg_UCrosshairInfo::Bind();
    vg_UCrosshair::Bind();
    vg_DamageIndicator::Bind();
    vg_ClampIcon::Bind();
}

}  // namespace orva::game
