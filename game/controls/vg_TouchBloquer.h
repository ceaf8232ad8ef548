// vg_TouchBloquer.h -- marks the fingers pressed on its control, so they never turn the view.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace orva::game {

class vg_TouchBloquer : public engine::Component,
                        public engine::ui::IPointerDownHandler,
                        public engine::ui::IPointerUpHandler {
  public:
    static void Bind();
    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
};

}  // namespace orva::game
