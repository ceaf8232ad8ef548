/*
 * Lines children up along one main axis, picked by vertical_, and aligns each of them on the other
 * axis. PreferredSize adds up what the children need, and Arrange subtracts that from the group's
 * own size to get the free space for AlignOffset. Both read the children through LaidOutChildren
 * and ChildSize, so they agree on which ones count and how large they are.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void HorizontalOrVerticalLayoutGroup::Arrange() {
    RectTransform* self = rectTransform();
    if (!self) return;
    Vector2 area = self->size();
    auto children = LaidOutChildren();
    Vector2 need = PreferredSize();
    float mainFree = vertical_ ? area.y - need.y : area.x - need.x;
    float pos = (vertical_ ? padding.top : padding.left) + AlignOffset(mainFree, vertical_);
    // Padding comes off by hand here, while mainFree needs no such step because PreferredSize
    // already includes it.
    float cross = vertical_ ? area.x - padding.left - padding.right : area.y - padding.top - padding.bottom;
    for (RectTransform* c : children) {
        Vector2 s = ChildSize(c);
        if (vertical_) {
            if (childControlWidth) s.x = cross;
            float x = padding.left + AlignOffset(cross - s.x, false);
            Place(c, x, pos, s);
            pos += s.y + spacing;
        } else {
            if (childControlHeight) s.y = cross;
            float y = padding.top + AlignOffset(cross - s.y, true);
            Place(c, pos, y, s);
            pos += s.x + spacing;
        }
    }
}

Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize() const {
    auto children = LaidOutChildren();
    float main = 0, cross = 0;
    for (RectTransform* c : children) {
        Vector2 s = ChildSize(c);
        main += vertical_ ? s.y : s.x;
        cross = std::max(cross, vertical_ ? s.x : s.y);
    }
    // Spacing goes only between children, so three children with spacing 10 add 20; the guard also
    // keeps size() - 1 from wrapping around on an empty list.
    if (children.size() > 1) main += spacing * static_cast<float>(children.size() - 1);
    if (vertical_) return {cross + padding.left + padding.right, main + padding.top + padding.bottom};
    return {main + padding.left + padding.right, cross + padding.top + padding.bottom};
}

void HorizontalOrVerticalLayoutGroup::Bind() {
    reflect::Register<HorizontalOrVerticalLayoutGroup>("HorizontalOrVerticalLayoutGroup")
        .base<LayoutGroup>()
        .field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
        .field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
        .field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
}

}  // namespace orva::engine::ui
