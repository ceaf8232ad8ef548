// GameTypes.h -- the one start-up list: every folder's reflected types, engine and game, registered in
// one call before any content loads.
#pragma once

namespace orva::game {
// Registers the engine's types, the networking client's and each game folder's (idempotent).
void RegisterGameTypes();
}  // namespace orva::game
