// ControlButton.h -- a touch control of the game scene placed where the player's layout stored it,
// and the opener of the layout editor.
#pragma once

#include <vector>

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

class ControlsOpener : public engine::Component {
  public:
    static void Bind();
    std::vector<engine::Handle<engine::GameObject>> componentsToEnableOrDisable;
    engine::Handle<engine::GameObject> controlCanvas;

    // Hides the listed objects and shows the editor canvas; Close does the reverse.
    void Open();
    void Close();
};

}  // namespace orva::game
