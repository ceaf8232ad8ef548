// vg_HoldButton.h -- an on-screen button that reports press and release, not only clicks: the fire
// button (FireDown while held, one fire event per press) and push-to-talk.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace orva::game {

class vg_HoldButton : public engine::Component,
                      public engine::ui::IPointerDownHandler,
                      public engine::ui::IPointerUpHandler {
  public:
    static void Bind();
    enum class Action : int { Fire = 0, Talk = 1 };
    Action action = Action::Fire;

    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
};

}  // namespace orva::game
