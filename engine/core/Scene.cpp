/*
 * Collects a scene's live root objects by scanning the whole world's objects, so the cost follows
 * the world's size.
 */
#include "engine/core/Scene.h"

#include "engine/core/World.h"

namespace orva::engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& go : world_->objects()) {
        if (!go->destroyed() && !go->transform()->parent() && go->scene() == this) out.push_back(go.get());
    }
    return out;
}

}  // namespace orva::engine
