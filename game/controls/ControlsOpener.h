// ControlsOpener.h -- opens the control layout editor: hides the listed objects and shows its canvas.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::game {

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
