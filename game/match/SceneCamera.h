// SceneCamera.h -- a camera as far as the match flow needs one: a depth that decides which view renders.
#pragma once

#include "engine/core/Component.h"

namespace orva::game {

class SceneCamera : public engine::Component {
  public:
    static void Bind();
    float depth = 0;
    // The scene's main camera (the one shown when no other camera claims the view).
    bool isMain = false;

    // The first active main camera of the current world, or none.
    static SceneCamera* Main();
};

}  // namespace orva::game
