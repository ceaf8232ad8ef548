// AccountTypes.h -- the list of game/account types known to the reflection registry.
#pragma once

namespace orva::game {
// Registers the web-service asset and the signed-in user object (idempotent).
void RegisterAccountTypes();
}  // namespace orva::game
