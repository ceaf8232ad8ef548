// LayoutElement.h -- overrides a child's size in its parent's layout, or leaves it out.
#pragma once

#include "engine/core/Component.h"

namespace orva::engine::ui {

class LayoutElement : public Component {
  public:
    static void Bind();
    void OnEnable() override;
    void OnDisable() override;
    float preferredWidth = -1;  // -1: use the child's own size
    float preferredHeight = -1;
    bool ignoreLayout = false;
};

}  // namespace orva::engine::ui
