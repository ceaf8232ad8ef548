// ModesTypes.h -- registration of the game-mode types (mode-specific objects, flags).
#pragma once

namespace orva::game {
void RegisterModesTypes();
}
