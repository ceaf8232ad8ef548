/*
 * Each cover point enters the manager's shared list when it wakes and leaves it when destroyed, so
 * that list holds the candidates for the manager's cover searches.
 */
#include "game/ai/vg_AICoverPoint.h"

#include "engine/reflect/Registry.h"
#include "game/ai/vg_AICovertPointManager.h"

namespace orva::game {

void vg_AICoverPoint::Bind() {
    reflect::Register<vg_AICoverPoint>("vg_AICoverPoint")
        .base<engine::Component>()
        .field("Crouch", &vg_AICoverPoint::Crouch)
        .field("CoverManager", &vg_AICoverPoint::CoverManager)
        .field("TryTimes", &vg_AICoverPoint::TryTimes);
}

void vg_AICoverPoint::Awake() { vg_AICovertPointManager::Register(this); }

void vg_AICoverPoint::OnDestroy() { vg_AICovertPointManager::Unregister(this); }

}  // namespace orva::game
