// DropdownItem.h -- one item of an open drop-down list, or the blocker that closes it.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/PointerEvents.h"

namespace orva::engine::ui {

class DropdownItem : public Component, public IPointerClickHandler {
  public:
    static void Bind();
    Handle<Dropdown> owner;
    int index = -1;  // -1: the blocker that closes the list
    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace orva::engine::ui
