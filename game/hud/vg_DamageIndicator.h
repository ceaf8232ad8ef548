// vg_DamageIndicator.h -- turns the HUD's indicator arrow toward the position the last hit on the local
// player came from, and fades it out over three seconds.
#pragma once

#include "engine/core/Vector3.h"
#include "engine/ui/CanvasGroup.h"
#include "game/core/vg_GameComponent.h"

namespace orva::engine::ui {
class CanvasGroup;
}

namespace orva::game {

class vg_DamageIndicator : public vg_GameComponent {
  public:
    // ---- designer settings ----
    float FadeTime = 3;                        // not used by the behaviour
    engine::Handle<engine::Transform> target;  // the character the indicator belongs to
    engine::Handle<engine::Transform> IndicatorPivot;
    engine::Handle<engine::ui::CanvasGroup> IndicatorImage;
    engine::Vector3 eulerAngle;  // the pivot's fixed x and y angles

    // ---- life of the character ----
    engine::Vector3 attackDirection;
    float alpha = 0;
    float rotationOffset = 0;  // degrees

    // A hit from `position` (the attacker's); a zero position is ignored.
    void AttackFrom(engine::Vector3 position);
    // The turn toward an attacker, in degrees: 0 ahead, 90 to one side, 180 behind.
    static float OffsetFor(engine::Vector3 forward, engine::Vector3 from, engine::Vector3 at);

    void Awake() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();
};

}  // namespace orva::game
