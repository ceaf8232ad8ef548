#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

namespace {
// Enabled layout components of a world, so the per-frame step does not search every object.
struct LayoutRegistry {
    std::vector<Handle<Component>> layouts;  // groups and fitters
    std::unordered_map<const GameObject*, Handle<LayoutElement>> elements;
    size_t syncedObjectCount = static_cast<size_t>(-1);
};

template <class H>
void Remove(std::vector<H>& list, const Component* c) {
    std::erase_if(list, [c](const H& h) { return !h || h.get() == c; });
}

int Depth(const Transform* t) {
    int d = 0;
    for (; t; t = t->parent()) ++d;
    return d;
}

void SyncTree(Transform* t) {
    if (auto* rt = dynamic_cast<RectTransform*>(t)) rt->Sync();
    for (Transform* c : t->children()) SyncTree(c);
}
}  // namespace

void LayoutElement::OnEnable() {
    world().Static<LayoutRegistry>().elements[gameObject()] = this;
}
void LayoutElement::OnDisable() {
    auto& e = world().Static<LayoutRegistry>().elements;
    if (auto it = e.find(gameObject()); it != e.end() && (!it->second || it->second.get() == this))
        e.erase(it);
}
void LayoutGroup::OnEnable() {
    world().Static<LayoutRegistry>().layouts.push_back(this);
}
void LayoutGroup::OnDisable() {
    Remove(world().Static<LayoutRegistry>().layouts, this);
}
void ContentSizeFitter::OnEnable() {
    world().Static<LayoutRegistry>().layouts.push_back(this);
}
void ContentSizeFitter::OnDisable() {
    Remove(world().Static<LayoutRegistry>().layouts, this);
}

void RebuildAllLayouts(World& world) {
    auto& reg = world.Static<LayoutRegistry>();
    if (reg.syncedObjectCount != world.objects().size()) {
        reg.syncedObjectCount = world.objects().size();
        for (auto& go : world.objects())
            if (!go->destroyed() && !go->transform()->parent()) SyncTree(go->transform());
    }
    std::erase_if(reg.layouts, [](const Handle<Component>& h) { return !h; });
    if (reg.layouts.empty()) return;
    // Deepest first, so a content panel is sized after the rows inside it are.
    // Deepest first; on one object the fitter sizes it before its group arranges the children.
    struct Step {
        int depth;
        ContentSizeFitter* fitter;
        LayoutGroup* group;
    };
    std::vector<Step> order;
    order.reserve(reg.layouts.size());
    for (auto& h : reg.layouts) {
        if (!h->isActiveAndEnabled()) continue;
        auto* f = dynamic_cast<ContentSizeFitter*>(h.get());
        order.push_back({Depth(h->transform()), f, f ? nullptr : static_cast<LayoutGroup*>(h.get())});
    }
    std::stable_sort(order.begin(), order.end(), [](const Step& a, const Step& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.fitter && !b.fitter;
    });
    for (const Step& s : order) {
        if (s.fitter)
            s.fitter->Fit();
        else
            s.group->Arrange();
    }
}

static LayoutElement* ElementOf(const GameObject* go) {
    auto& elements = go->world().Static<LayoutRegistry>().elements;
    if (elements.empty()) return nullptr;
    auto it = elements.find(go);
    return it != elements.end() ? it->second.get() : nullptr;
}

std::vector<RectTransform*> LayoutGroup::LaidOutChildren() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform()->children()) {
        auto* rt = dynamic_cast<RectTransform*>(t);
        if (!rt || !rt->gameObject()->activeSelf()) continue;
        if (auto* le = ElementOf(rt->gameObject()); le && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

Vector2 LayoutGroup::ChildSize(RectTransform* child) {
    Vector2 s = child->size();
    if (auto* le = ElementOf(child->gameObject())) {
        if (le->preferredWidth >= 0) s.x = le->preferredWidth;
        if (le->preferredHeight >= 0) s.y = le->preferredHeight;
    }
    return s;
}

float LayoutGroup::AlignOffset(float free, bool vertical) const {
    int a = static_cast<int>(childAlignment);
    float f = vertical ? (a / 3) * 0.5f : (a % 3) * 0.5f;  // 0 top/left, 0.5 middle, 1 bottom/right
    return std::max(0.0f, free) * f;
}

void LayoutGroup::Place(RectTransform* child, float x, float y, Vector2 size) const {
    // Anchored to the top-left corner, so the parent's size does not move it.
    child->setAnchors({0, 1}, {0, 1});
    child->setSizeDelta(size);
    Vector2 p = child->pivot();
    child->setAnchoredPosition({x + p.x * size.x, -y - (1 - p.y) * size.y});
}

void HorizontalOrVerticalLayoutGroup::Arrange() {
    RectTransform* self = rectTransform();
    if (!self) return;
    Vector2 area = self->size();
    auto children = LaidOutChildren();
    Vector2 need = PreferredSize();
    float mainFree = vertical_ ? area.y - need.y : area.x - need.x;
    float pos = (vertical_ ? padding.top : padding.left) + AlignOffset(mainFree, vertical_);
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
    if (children.size() > 1) main += spacing * static_cast<float>(children.size() - 1);
    if (vertical_) return {cross + padding.left + padding.right, main + padding.top + padding.bottom};
    return {main + padding.left + padding.right, cross + padding.top + padding.bottom};
}

int GridLayoutGroup::ColumnCount(size_t n) const {
    int count = static_cast<int>(n);
    if (constraint == GridConstraint::FixedColumnCount) return std::max(1, constraintCount);
    if (constraint == GridConstraint::FixedRowCount) {
        int rows = std::max(1, constraintCount);
        return std::max(1, (count + rows - 1) / rows);
    }
    RectTransform* self = rectTransform();
    float width = self ? self->size().x - padding.left - padding.right : 0;
    int fit = cellSize.x + spacing.x > 0
                  ? static_cast<int>(std::floor((width + spacing.x) / (cellSize.x + spacing.x)))
                  : 1;
    return std::max(1, fit);
}

void GridLayoutGroup::Arrange() {
    auto children = LaidOutChildren();
    int cols = ColumnCount(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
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
    int usedCols = std::min(cols, n);
    float w = usedCols * cellSize.x + std::max(0, usedCols - 1) * spacing.x;
    float h = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void ContentSizeFitter::Fit() {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    auto* group = gameObject()->GetComponent<LayoutGroup>();
    if (!rt || !group || !group->enabled()) return;
    Vector2 want = group->PreferredSize();
    if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(0, want.x);
    if (verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(1, want.y);
}

void RebuildLayout(Transform* root) {
    if (!root || !root->gameObject()->activeInHierarchy()) return;
    if (auto* rt = dynamic_cast<RectTransform*>(root)) rt->Sync();
    for (Transform* c : root->children()) RebuildLayout(c);
    GameObject* go = root->gameObject();
    if (auto* f = go->GetComponent<ContentSizeFitter>(); f && f->enabled()) f->Fit();
    if (auto* g = go->GetComponent<LayoutGroup>(); g && g->enabled()) g->Arrange();
}

void LayoutElement::Bind() {
    reflect::Register<LayoutElement>("LayoutElement")
        .base<Component>()
        .field("preferredWidth", &LayoutElement::preferredWidth)
        .field("preferredHeight", &LayoutElement::preferredHeight)
        .field("ignoreLayout", &LayoutElement::ignoreLayout);
}

void LayoutGroup::Bind() {
    reflect::Register<LayoutGroup>("LayoutGroup")
        .base<Component>()
        .field("padding", &LayoutGroup::padding)
        .field("childAlignment", &LayoutGroup::childAlignment);
}

void HorizontalOrVerticalLayoutGroup::Bind() {
    reflect::Register<HorizontalOrVerticalLayoutGroup>("HorizontalOrVerticalLayoutGroup")
        .base<LayoutGroup>()
        .field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
        .field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
        .field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
}

void VerticalLayoutGroup::Bind() {
    reflect::Register<VerticalLayoutGroup>("VerticalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
}

void HorizontalLayoutGroup::Bind() {
    reflect::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
}

void GridLayoutGroup::Bind() {
    reflect::Register<GridLayoutGroup>("GridLayoutGroup")
        .base<LayoutGroup>()
        .field("cellSize", &GridLayoutGroup::cellSize)
        .field("spacing", &GridLayoutGroup::spacing)
        .field("constraint", &GridLayoutGroup::constraint)
        .field("constraintCount", &GridLayoutGroup::constraintCount);
}

void ContentSizeFitter::Bind() {
    reflect::Register<ContentSizeFitter>("ContentSizeFitter")
        .base<Component>()
        .field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .field("verticalFit", &ContentSizeFitter::verticalFit);
}

}  // namespace orva::engine::ui
