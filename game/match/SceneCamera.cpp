// SceneCamera.cpp -- the main-camera look-up.
#include "game/match/SceneCamera.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

// Searches the current world on each call and keeps no cached pointer. If several cameras are
// marked isMain, the first one FindObjectsOfType() lists wins; with none marked, the result is
// null.
SceneCamera* SceneCamera::Main() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    for (SceneCamera* c : w->FindObjectsOfType<SceneCamera>())
        if (c->isMain) return c;
    return nullptr;
}

void SceneCamera::Bind() {
    reflect::Register<SceneCamera>("SceneCamera")
        .base<engine::Component>()
        .field("depth", &SceneCamera::depth)
        .field("isMain", &SceneCamera::isMain);
}

}  // namespace orva::game
