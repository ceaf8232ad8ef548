// CanvasGroup.h -- alpha, interactivity and pointer blocking for an object and everything below it.
#pragma once

#include "engine/core/Component.h"

namespace orva::engine::ui {

class CanvasGroup : public Component {
  public:
    static void Bind();
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;  // false lets pointers through to what lies beneath
    bool ignoreParentGroups = false;
};

// Effective group state of an object: the product of alphas and the conjunction of the flags of
// every enabled group from go upwards (stopping after one that ignores its parents).
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject* go);

}  // namespace orva::engine::ui
