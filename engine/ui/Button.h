// Button.h -- a selectable that invokes its click event when pressed.
#pragma once

#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace orva::engine::ui {

class Button : public Selectable, public IPointerClickHandler {
  public:
    static void Bind();
    UiEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    // Presses it as a click would (nothing when not interactable).
    void Press();
};

}  // namespace orva::engine::ui
