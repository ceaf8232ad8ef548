// HorizontalOrVerticalLayoutGroup.h -- children top to bottom (vertical) or left to right.
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace orva::engine::ui {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    static void Bind();
    float spacing = 0;
    bool childControlWidth = false;  // stretch children across (the cross axis)
    bool childControlHeight = false;
    void Arrange() override;
    Vector2 PreferredSize() const override;

  protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

  private:
    bool vertical_;
};

}  // namespace orva::engine::ui
