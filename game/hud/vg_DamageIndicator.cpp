/*
 * Turns the position of a hit into the rotation and opacity of a HUD arrow. AttackFrom stores the
 * position and starts a countdown in alpha; OnUpdate runs it down and recomputes the angle each
 * frame, so the arrow keeps pointing at the same place while the view turns.
 */
#include "game/hud/vg_DamageIndicator.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_GameManager.h"

namespace orva::game {

using engine::Vector3;

void vg_DamageIndicator::Awake() {
    vg_GameComponent::Awake();
    if (!target) target = transform()->root();
    // The arrow belongs to the scene's HUD, which a character template cannot name.
    if (!IndicatorPivot)
        if (engine::GameObject* pivot = world().Find("DamageIndicatorPivot", true))
            IndicatorPivot = pivot->transform();
    // Must follow the pivot lookup, because the canvas group is searched for under the pivot.
    if (IndicatorPivot && !IndicatorImage)
        IndicatorImage = IndicatorPivot->gameObject()->GetComponentInChildren<engine::ui::CanvasGroup>(true);
}

void vg_DamageIndicator::AttackFrom(Vector3 position) {
    if (position == Vector3()) return;
    // Seconds left to show the arrow; a new hit restarts the full three, whatever remained.
    alpha = 3;
    attackDirection = position;
}

float vg_DamageIndicator::OffsetFor(Vector3 forward, Vector3 from, Vector3 at) {
    Vector3 rhs = from - at;
    // Height is dropped so that only the horizontal bearing counts.
    rhs.y = 0;
    rhs = rhs.normalized();
    float side = Vector3::Cross(forward, rhs).y > 0 ? 90.0f : -90.0f;
    // For forward (0, 0, 1), an attacker toward +x has dot 0 and gives 90. One straight behind has
    // dot -1 and a zero cross product, which picks the negative side and gives -180.
    return (1 - Vector3::Dot(forward, rhs)) * side;
}

void vg_DamageIndicator::OnUpdate() {
    if (alpha <= 0) return;
    alpha -= world().time().deltaTime();
    vg_GameManager* gm = vg_GameManager::Instance();
    SceneCamera* cam = gm ? gm->CameraRendered() : nullptr;
    Vector3 forward = cam ? cam->transform()->forward() : transform()->forward();
    Vector3 at = target ? target->position() : transform()->position();
    rotationOffset = OffsetFor(forward, attackDirection, at);
    if (!IndicatorPivot) return;
    // The last step usually takes alpha below zero; the clamp makes that frame write exactly 0.
    if (IndicatorImage) IndicatorImage->alpha = std::max(0.0f, alpha);
    IndicatorPivot->setLocalEulerAngles({eulerAngle.x, eulerAngle.y, -rotationOffset});
}

void vg_DamageIndicator::OnDisable() {
    // The update manager skips disabled components, so the arrow would stay at its last opacity
    // without this.
    if (IndicatorImage) IndicatorImage->alpha = 0;
    vg_GameComponent::OnDisable();
}

void vg_DamageIndicator::Bind() {
    using D = vg_DamageIndicator;
    reflect::Register<D>("vg_DamageIndicator")
        .base<vg_GameComponent>()
        .field("FadeTime", &D::FadeTime)
        .field("target", &D::target)
        .field("IndicatorPivot", &D::IndicatorPivot)
        .field("IndicatorImage", &D::IndicatorImage)
        .field("eulerAngle", &D::eulerAngle)
        .method("AttackFrom", &D::AttackFrom);
}

}  // namespace orva::game
