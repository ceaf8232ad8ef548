/*
 * Keeps what one ladder must remember between trigger contacts: the point to glide to, whether
 * that glide is due and when the ladder was last left. The player controller sets a target, reads
 * GetCurrent and clears HasPending when its glide ends.
 */
#include "game/player/vg_Ladder.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_Ladder::Awake() {
    // The controller tells the two ends apart by these names alone.
    if (TopCollider) TopCollider->gameObject()->setName(std::string(TopColName));
    if (BottomCollider) BottomCollider->gameObject()->setName(std::string(BottomColName));
}

bool vg_Ladder::CanUse() const {
    return world().time().time() - LastTime > 1.5f;
}

void vg_Ladder::Target(int point) {
    CurrentPoint = point;
    HasPending = true;
}

void vg_Ladder::SetToTop() {
    Target(2);
    LastTime = world().time().time();
}

void vg_Ladder::JumpOut() {
    LastTime = world().time().time();
}

engine::Vector3 vg_Ladder::GetCurrent() const {
    // Checks the index before the handle, so a short or partly filled list falls back to the
    // ladder's own position.
    if (CurrentPoint >= 0 && CurrentPoint < static_cast<int>(Points.size()) && Points[CurrentPoint])
        return Points[CurrentPoint]->position();
    return transform()->position();
}

void vg_Ladder::Bind() {
    reflect::Register<vg_Ladder>("vg_Ladder")
        .base<engine::Component>()
        .field("Points", &vg_Ladder::Points)
        .field("TopCollider", &vg_Ladder::TopCollider)
        .field("BottomCollider", &vg_Ladder::BottomCollider);
}

}  // namespace orva::game
