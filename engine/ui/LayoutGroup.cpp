/*
 * Supplies the steps that concrete layouts share: choosing children, sizing them, turning
 * alignment into an offset and writing the result to each child's rectangle. Enabling a group adds
 * it to the registry, whose pass over the world calls Arrange.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRegistry.h"

namespace orva::engine::ui {

void LayoutGroup::OnEnable() {
    LayoutRegistry::Of(world()).Add(this);
}

void LayoutGroup::OnDisable() {
    LayoutRegistry::Of(world()).Remove(this);
}

std::vector<RectTransform*> LayoutGroup::LaidOutChildren() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform()->children()) {
        auto* rt = dynamic_cast<RectTransform*>(t);
        if (!rt || !rt->gameObject()->activeSelf()) continue;
        if (auto* le = LayoutRegistry::ElementOf(rt->gameObject()); le && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

Vector2 LayoutGroup::ChildSize(RectTransform* child) {
    Vector2 s = child->size();
    if (auto* le = LayoutRegistry::ElementOf(child->gameObject())) {
        // Zero is a real size and only negative values mean no override; each axis is decided
        // separately.
        if (le->preferredWidth >= 0) s.x = le->preferredWidth;
        if (le->preferredHeight >= 0) s.y = le->preferredHeight;
    }
    return s;
}

float LayoutGroup::AlignOffset(float free, bool vertical) const {
    int a = static_cast<int>(childAlignment);
    // The enum is read as a 3 by 3 grid in row order, so value 5 is row 1, column 2: 0.5
    // vertically and 1 horizontally.
    float f = vertical ? (a / 3) * 0.5f : (a % 3) * 0.5f;  // 0 top/left, 0.5 middle, 1 bottom/right
    // Children that overflow have negative free space, which counts as zero, so they start at the
    // top or left edge.
    return std::max(0.0f, free) * f;
}

void LayoutGroup::Place(RectTransform* child, float x, float y, Vector2 size) const {
    // Anchored to the top-left corner, so the parent's size does not move it.
    child->setAnchors({0, 1}, {0, 1});
    child->setSizeDelta(size);
    Vector2 p = child->pivot();
    // The anchored position locates the pivot, with y pointing up: a 100 by 40 child with a
    // centred pivot placed at (10, 20) gets (60, -40).
    child->setAnchoredPosition({x + p.x * size.x, -y - (1 - p.y) * size.y});
}

void LayoutGroup::Bind() {
    reflect::Register<LayoutGroup>("LayoutGroup")
        .base<Component>()
        .field("padding", &LayoutGroup::padding)
        .field("childAlignment", &LayoutGroup::childAlignment);
}

}  // namespace orva::engine::ui
