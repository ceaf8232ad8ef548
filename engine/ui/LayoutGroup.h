// LayoutGroup.h -- arranges a widget's active children in a column, a row or a grid, and sizes a
// content panel to what it holds (room lists, scoreboards).
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Overrides a child's size in its parent's layout, or leaves it out.
class LayoutElement : public Component {
  public:
    static void Bind();
    void OnEnable() override;
    void OnDisable() override;
    float preferredWidth = -1;  // -1: use the child's own size
    float preferredHeight = -1;
    bool ignoreLayout = false;
};

class LayoutGroup : public Component {
  public:
    static void Bind();
    void OnEnable() override;
    void OnDisable() override;
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
    // Places the children now; the UI step does this every frame.
    virtual void Arrange() = 0;
    // Size the children need, padding included.
    virtual Vector2 PreferredSize() const = 0;

  protected:
    std::vector<RectTransform*> LaidOutChildren() const;
    static Vector2 ChildSize(RectTransform* child);
    // Puts a child's top-left corner at (x, -y) from the group's top-left corner.
    void Place(RectTransform* child, float x, float y, Vector2 size) const;
    float AlignOffset(float free, bool vertical) const;
};

// Children top to bottom (horizontal = false) or left to right.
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

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    static void Bind();
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  public:
    static void Bind();
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

// Cells of one size, filled row by row from the top-left.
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

enum class FitMode { Unconstrained, PreferredSize };

// Resizes its object to the preferred size of the layout group on it.
class ContentSizeFitter : public Component {
  public:
    static void Bind();
    void OnEnable() override;
    void OnDisable() override;
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Fit();
};

// Fits and arranges every layout under root, children before parents so sizes settle in one pass.
void RebuildLayout(Transform* root);
// The same for every enabled layout of the world (the UI step); rectangles written straight into
// their fields (scene loads) are applied first whenever the world's objects changed.
void RebuildAllLayouts(World& world);

}  // namespace orva::engine::ui
