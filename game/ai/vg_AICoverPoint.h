// vg_AICoverPoint.h -- a place a level designer marks for bots to take cover at.
#pragma once

#include "engine/core/Component.h"

namespace orva::game {

class vg_AICovertPointManager;

class vg_AICoverPoint : public engine::Component {
  public:
    static void Bind();
    bool Crouch = false;  // a bot crouches once it has reached this point
    engine::Handle<vg_AICovertPointManager> CoverManager;
    int TryTimes = 0;  // editor only

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace orva::game
