// vg_SpawnPoint.h -- a spawn point of one team.
#pragma once

#include "game/core/Enums.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::game {

class vg_GameManager;

// A spawn point of one team; registers itself with the scene's manager each time it is enabled.
class vg_SpawnPoint : public vg_NetworkHelper {
  public:
    static void Bind();
    Team m_Team = Team::All;
    float SpawnSpace = 3.0f;  // metres: radius of the random offset around the point
    engine::Handle<vg_GameManager> Manager;

    void Start() override;
    void OnEnable() override;
};

}  // namespace orva::game
