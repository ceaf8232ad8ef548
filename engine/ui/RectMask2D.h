// RectMask2D.h -- clips what pointers can hit, and what is drawn, below it to its rectangle.
#pragma once

#include "engine/core/Component.h"

namespace orva::engine::ui {

class RectMask2D : public Component {
  public:
    static void Bind();
};

}  // namespace orva::engine::ui
