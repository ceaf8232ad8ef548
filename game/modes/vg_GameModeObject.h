// vg_GameModeObject.h -- scenery that exists only in rooms of one game mode (the flags of capture the flag).
#pragma once

#include "game/core/Enums.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::game {

class vg_GameModeObject : public vg_NetworkHelper {
  public:
    static void Bind();
    GameMode m_GameMode = GameMode::FFA;

    void Awake() override;
};

}  // namespace orva::game
