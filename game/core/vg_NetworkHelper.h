// vg_NetworkHelper.h -- base of networked game components: the questions about teams, modes and
// ownership that every networked component asks.
#pragma once

#include "engine/core/Component.h"
#include "game/core/Enums.h"

namespace orva::game {

class vg_NetworkHelper : public engine::Component {
  public:
    // Cached game mode of the current room (per component; a room's mode never changes).
    GameMode mGameMode = GameMode::FFA;
    // mGameMode has been read from the room.
    bool GameModeDownloaded = false;

  protected:
    vg_NetworkHelper() = default;
};

}  // namespace orva::game
