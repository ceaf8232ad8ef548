// vg_PlayerCamera.h -- renders the view of the character this device controls, never a remote copy's.
#pragma once

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_PlayerCamera : public vg_GameComponent {
  public:
    static void Bind();
    engine::Handle<engine::Camera> View;  // the first-person camera under the character's camera root
    float LocalDepth = 10;                // above the room camera, so the local view wins while alive

    void OnUpdate() override;

  private:
    bool applied_ = false;  // life of the character: set once the local view is switched on
};

}  // namespace orva::game
