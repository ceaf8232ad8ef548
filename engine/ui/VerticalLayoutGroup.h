// VerticalLayoutGroup.h -- lays its children out top to bottom.
#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace orva::engine::ui {

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    static void Bind();
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

}  // namespace orva::engine::ui
