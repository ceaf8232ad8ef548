// vg_DropCaller.h -- the thrown marker: after its delay it announces where the drop goes and vanishes.
#pragma once

#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_DropCaller : public vg_GameComponent {
  public:
    engine::Handle<engine::GameObject> DestroyEffect;
    int KitID = 0;

    void SetUp(int kitToCall, float delay);

    static void Bind();

  private:
    engine::Task Call(float delay);
};

}  // namespace orva::game
