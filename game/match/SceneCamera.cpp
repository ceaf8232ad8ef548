// SceneCamera.cpp -- the main-camera look-up.
#include "game/match/SceneCamera.h"

#include "engine/core/World.h"

namespace orva::game {

SceneCamera* SceneCamera::Main() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    for (SceneCamera* c : w->FindObjectsOfType<SceneCamera>())
        if (c->isMain) return c;
    return nullptr;
}

}  // namespace orva::game
