/*
 * Places children of equal cell size row by row from the top left. Arrange and PreferredSize both
 * take their column count from ColumnCount, so the reported size matches the placement.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

int GridLayoutGroup::ColumnCount(size_t n) const {
    int count = static_cast<int>(n);
    if (constraint == GridConstraint::FixedColumnCount) return std::max(1, constraintCount);
    if (constraint == GridConstraint::FixedRowCount) {
        int rows = std::max(1, constraintCount);
        // Rounds up so the rows suffice: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
        return std::max(1, (count + rows - 1) / rows);
    }
    RectTransform* self = rectTransform();
    float width = self ? self->size().x - padding.left - padding.right : 0;
    // The last cell needs no spacing after it, so one spacing is added to the width: 320 with
    // cells of 100 and spacing 10 gives 330 / 110 = 3.
    int fit = cellSize.x + spacing.x > 0
                  ? static_cast<int>(std::floor((width + spacing.x) / (cellSize.x + spacing.x)))
                  : 1;
    return std::max(1, fit);
}

void GridLayoutGroup::Arrange() {
    auto children = LaidOutChildren();
    int cols = ColumnCount(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        // With 3 columns, index 4 lands in column 1, row 1; ColumnCount returns at least 1, so the
        // division is valid.
        int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        Place(children[i], padding.left + col * (cellSize.x + spacing.x),
              padding.top + row * (cellSize.y + spacing.y), cellSize);
    }
}

Vector2 GridLayoutGroup::PreferredSize() const {
    auto children = LaidOutChildren();
    int cols = ColumnCount(children.size());
    int n = static_cast<int>(children.size());
    int rows = n == 0 ? 0 : (n + cols - 1) / cols;
    // Unfilled columns take no width: 2 children in 5 columns ask for two cells and one gap.
    int usedCols = std::min(cols, n);
    float w = usedCols * cellSize.x + std::max(0, usedCols - 1) * spacing.x;
    float h = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void GridLayoutGroup::Bind() {
    reflect::Register<GridLayoutGroup>("GridLayoutGroup")
        .base<LayoutGroup>()
        .field("cellSize", &GridLayoutGroup::cellSize)
        .field("spacing", &GridLayoutGroup::spacing)
        .field("constraint", &GridLayoutGroup::constraint)
        .field("constraintCount", &GridLayoutGroup::constraintCount);
}

}  // namespace orva::engine::ui
