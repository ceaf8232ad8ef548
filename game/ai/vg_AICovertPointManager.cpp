/*
 * Keeps the world's list of cover points and answers the distance searches over it. Points add and
 * remove themselves through the static Register and Unregister, which need no manager object, only
 * a current world. GetCloseCover and GetCloseCoverForced share Nearest and differ in limit and
 * skipped point, while GetCoverOnRadius picks at random.
 */
#include "game/ai/vg_AICovertPointManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AICoverPoint.h"

namespace orva::game {

namespace {
struct CoverStatics {
    std::vector<engine::Handle<vg_AICoverPoint>> all;
};
}  // namespace

void vg_AICovertPointManager::Bind() {
    reflect::Register<vg_AICovertPointManager>("vg_AICovertPointManager")
        .base<engine::Component>()
        .field("MaxDistance", &vg_AICovertPointManager::MaxDistance)
        .field("ShowGizmos", &vg_AICovertPointManager::ShowGizmos);
}

std::vector<engine::Handle<vg_AICoverPoint>>& vg_AICovertPointManager::AllCovers() {
    return engine::World::Current()->Static<CoverStatics>().all;
}

void vg_AICovertPointManager::Register(vg_AICoverPoint* point) {
    if (engine::World::Current()) AllCovers().push_back(point);
}

void vg_AICovertPointManager::Unregister(vg_AICoverPoint* point) {
    if (!engine::World::Current()) return;
    // Empty handles are dropped in the same pass, so the list also sheds points that no longer
    // exist.
    std::erase_if(AllCovers(), [&](const auto& h) { return !h || h.get() == point; });
}

vg_AICovertPointManager* vg_AICovertPointManager::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_AICovertPointManager>() : nullptr;
}

// The list belongs to the world, not to this object, so it has to be emptied here; a point
// destroyed later simply finds nothing to erase.
void vg_AICovertPointManager::OnDestroy() { AllCovers().clear(); }

vg_AICoverPoint* vg_AICovertPointManager::Nearest(engine::Vector3 from, float below, vg_AICoverPoint* skip) const {
    vg_AICoverPoint* best = nullptr;
    // The limit is the first distance to beat. With 50 and points at 50, 30 and 30, the first
    // fails 50 < 50, the second wins, and the third fails 30 < 30.
    float bestD = below;
    for (const auto& h : AllCovers()) {
        vg_AICoverPoint* p = h.get();
        if (!p || p == skip) continue;
        float d = engine::Vector3::Distance(from, p->transform()->position());
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return best;
}

vg_AICoverPoint* vg_AICovertPointManager::GetCloseCover(engine::Transform* target, vg_AICoverPoint* overrdidePoint) const {
    return target ? Nearest(target->position(), MaxDistance, overrdidePoint) : nullptr;
}

vg_AICoverPoint* vg_AICovertPointManager::GetCloseCoverForced(engine::Transform* target) const {
    return target ? Nearest(target->position(), 100000, nullptr) : nullptr;
}

vg_AICoverPoint* vg_AICovertPointManager::GetCoverOnRadius(engine::Transform* target, float radius) const {
    std::vector<vg_AICoverPoint*> near, all;
    for (const auto& h : AllCovers()) {
        if (!h) continue;
        all.push_back(h.get());
        if (target && engine::Vector3::Distance(target->position(), h->transform()->position()) <= radius)
            near.push_back(h.get());
    }
    // A null target leaves near empty too, so the choice then falls on the whole list; null comes
    // back only when there are no points.
    std::vector<vg_AICoverPoint*>& pick = near.empty() ? all : near;
    if (pick.empty()) return nullptr;
    return pick[static_cast<size_t>(const_cast<vg_AICovertPointManager*>(this)->world().random().Range(0, static_cast<int>(pick.size())))];
}

}  // namespace orva::game
