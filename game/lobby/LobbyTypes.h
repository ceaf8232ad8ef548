// LobbyTypes.h -- the list of game/lobby components known to the reflection registry.
#pragma once

namespace orva::game {
// Registers the lobby, its room rows and the network statistics panel (idempotent).
void RegisterLobbyTypes();
}  // namespace orva::game
