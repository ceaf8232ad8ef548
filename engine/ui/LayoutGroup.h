// LayoutGroup.h -- the base of the layouts that place a widget's active children (room lists,
// scoreboards); the column, row and grid are its subclasses.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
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

}  // namespace orva::engine::ui
