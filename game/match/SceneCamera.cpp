// SceneCamera.cpp -- the main-camera look-up.
#include "game/match/SceneCamera.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

namespace {
// Every camera of a world, so the look-up (asked by each name plate every frame) scans a handful of
// cameras instead of every component of the world.
struct WorldCameras {
    std::vector<engine::Handle<SceneCamera>> all;
};
}  // namespace

void SceneCamera::Awake() {
    auto& all = world().Static<WorldCameras>().all;
    if (std::find(all.begin(), all.end(), engine::Handle<SceneCamera>(this)) == all.end()) all.emplace_back(this);
}

void SceneCamera::OnDestroy() {
    auto& all = world().Static<WorldCameras>().all;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& h) { return !h || h.get() == this; }), all.end());
}

SceneCamera* SceneCamera::Main() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    // The first in creation order, as a scan of the world's objects would find it.
    SceneCamera* best = nullptr;
    for (const auto& h : w->Static<WorldCameras>().all) {
        SceneCamera* c = h.get();
        if (!c || c->destroyed() || !c->isMain || !c->gameObject()->activeInHierarchy() || engine::IsHidden(c->gameObject()))
            continue;
        if (!best || c->gameObject()->instanceId() < best->gameObject()->instanceId()) best = c;
    }
    return best;
}

void SceneCamera::Bind() {
    reflect::Register<SceneCamera>("SceneCamera")
        .base<engine::Component>()
        .field("depth", &SceneCamera::depth)
        .field("isMain", &SceneCamera::isMain);
}

}  // namespace orva::game
