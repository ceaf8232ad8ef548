// HudTypes.h -- registers the combat-feedback HUD widgets' types.
#pragma once

namespace orva::game {

void RegisterHudTypes();

}  // namespace orva::game
