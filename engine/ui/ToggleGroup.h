// ToggleGroup.h -- keeps at most one of its toggles on.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace orva::engine::ui {

class Toggle;

// At most one toggle of a group is on; with allowSwitchOff, none may be.
class ToggleGroup : public Component {
  public:
    static void Bind();
    bool allowSwitchOff = false;
    std::vector<Toggle*> ActiveToggles() const;
    bool AnyTogglesOn() const;
    void SetAllTogglesOff(bool sendCallback = true);

  private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyOn(Toggle* t, bool sendCallback);
    std::vector<Handle<Toggle>> toggles_;
};

}  // namespace orva::engine::ui
