// ChatTypes.h -- the list of game/chat components known to the reflection registry.
#pragma once

namespace orva::game {
// Registers the lobby chat panel (idempotent).
void RegisterChatTypes();
}  // namespace orva::game
