/*
 * Sizes an object to what its layout group asks for. While enabled it is registered with the
 * world's LayoutRegistry, and Fit does the resizing.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRegistry.h"
#include "engine/ui/RectTransform.h"

namespace orva::engine::ui {

void ContentSizeFitter::OnEnable() {
    LayoutRegistry::Of(world()).Add(this);
}

void ContentSizeFitter::OnDisable() {
    LayoutRegistry::Of(world()).Remove(this);
}

void ContentSizeFitter::Fit() {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    auto* group = gameObject()->GetComponent<LayoutGroup>();
    if (!rt || !group || !group->enabled()) return;
    // Measured once before either axis changes, so both sizes come from the same state. Axis 0 is
    // horizontal and 1 vertical; an Unconstrained axis keeps its size.
    Vector2 want = group->PreferredSize();
    if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(0, want.x);
    if (verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(1, want.y);
}

void ContentSizeFitter::Bind() {
    reflect::Register<ContentSizeFitter>("ContentSizeFitter")
        .base<Component>()
        .field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .field("verticalFit", &ContentSizeFitter::verticalFit);
}

}  // namespace orva::engine::ui
