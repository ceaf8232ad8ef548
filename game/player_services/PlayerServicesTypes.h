// PlayerServicesTypes.h -- the list of game/player_services components known to the reflection registry.
#pragma once

namespace orva::game {
// Registers the ban list, ranking, administration, support and profile components (idempotent).
void RegisterPlayerServicesTypes();
}  // namespace orva::game
