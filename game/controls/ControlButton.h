// ControlButton.h -- a touch control of the game scene, placed where the player's layout stored it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace orva::game {

class ControlButton : public engine::Component {
  public:
    static void Bind();
    engine::Handle<engine::ui::RectTransform> tr;
    // Moves to the stored (name + "x", name + "y"); 0 for a missing value.
    void Awake() override;
};

}  // namespace orva::game
