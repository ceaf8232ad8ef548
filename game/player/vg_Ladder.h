// vg_Ladder.h -- a climbable ladder: entry, middle and exit points and its two end triggers.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"

namespace orva::game {

class vg_Ladder : public engine::Component {
  public:
    static void Bind();
    static constexpr std::string_view TopColName = "TopTrigger";
    static constexpr std::string_view BottomColName = "BottomTrigger";

    // ---- designer settings ----
    std::vector<engine::Handle<engine::Transform>> Points;  // 0 bottom entry, 1 middle, 2 top exit
    engine::Handle<engine::Collider> TopCollider;
    engine::Handle<engine::Collider> BottomCollider;

    // ---- scene lifetime ----
    bool HasPending = false;  // a glide to Points[CurrentPoint] is due
    int CurrentPoint = 0;
    engine::Handle<engine::Transform> InsertionPoint;  // trigger the player came in through
    float LastTime = -100;                             // last top exit or jump-off

    void Awake() override;

    // Not within 1.5 s of a top exit or a jump-off, so an exit cannot re-enter it.
    bool CanUse() const;
    void ToBottom() { Target(0); }
    void ToMiddle() { Target(1); }
    void SetToTop();
    void JumpOut();
    // Position of the current target point (the ladder's own position when the point is missing).
    engine::Vector3 GetCurrent() const;

  private:
    void Target(int point);
};

}  // namespace orva::game
