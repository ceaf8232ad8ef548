// GridLayoutGroup.h -- cells of one size, filled row by row from the top-left.
#pragma once

#include <cstddef>

#include "engine/ui/LayoutGroup.h"

namespace orva::engine::ui {

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

class GridLayoutGroup : public LayoutGroup {
  public:
    static void Bind();
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;
    void Arrange() override;
    Vector2 PreferredSize() const override;
    int ColumnCount(size_t childCount) const;
};

}  // namespace orva::engine::ui
