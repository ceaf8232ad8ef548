// UICustomizer.h -- the control layout editor: draggable copies of the touch controls whose positions
// are stored per control name.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/controls/UIDrag.h"

namespace orva::game {

class UICustomizer : public engine::Component {
  public:
    static void Bind();
    std::vector<engine::Handle<UIDrag>> buttons;
    int firstTime = 0;  // stored first-run marker
    engine::Handle<engine::GameObject> mobileControl;

    // Editor buttons: apply the same operation to every piece, in order.
    void ResetData();
    void SaveData();
    void LoadData();

    void Start() override;
};

}  // namespace orva::game
