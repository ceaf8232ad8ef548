// LostConnection.h -- why the last connection to the room service dropped, kept (per world) from the
// scene that saw it to the lobby that tells the player.
#pragma once

#include <optional>
#include <string>

namespace orva::game {

struct LostConnection {
    // Remembers the cause for the next screen; a later loss replaces it.
    static void Record(std::string cause);
    // The cause once, then nothing until the next loss.
    static std::optional<std::string> Take();
};

}  // namespace orva::game
