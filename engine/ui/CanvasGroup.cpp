/*
 * Combines the canvas groups that affect an object by walking from it up to the root, starting
 * from a neutral state that a null object gets back unchanged. An alpha of 0.5 under a parent's
 * 0.5 gives 0.25.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

GroupState GroupStateOf(const GameObject* go) {
    GroupState s;
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        for (auto* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            // Comes after the folding, so this group's own values still count; a disabled group
            // never gets here and cannot stop the walk.
            if (g->ignoreParentGroups) return s;
        }
    }
    return s;
}

void CanvasGroup::Bind() {
    reflect::Register<CanvasGroup>("CanvasGroup")
        .base<Component>()
        .field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

}  // namespace orva::engine::ui
