/*
 * Tracks a world's enabled layout components and settles them with children before parents.
 * RebuildAllLayouts sorts the registered layouts by depth, while RebuildLayout recurses through
 * one subtree and finds groups and fitters on the objects themselves. Both run an object's fitter
 * ahead of its group.
 */
#include "engine/ui/LayoutRegistry.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace orva::engine::ui {

namespace {
// Counts the transform itself, so a root has depth 1.
int Depth(const Transform* t) {
    int d = 0;
    for (; t; t = t->parent()) ++d;
    return d;
}

void SyncTree(Transform* t) {
    // The parent goes first because a child's anchors are resolved against its parent's rectangle.
    if (auto* rt = dynamic_cast<RectTransform*>(t)) rt->Sync();
    for (Transform* c : t->children()) SyncTree(c);
}
}  // namespace

LayoutRegistry& LayoutRegistry::Of(World& world) {
    return world.Static<LayoutRegistry>();
}

void LayoutRegistry::Remove(const Component* layout) {
    // Dead handles are swept out along with the one being removed.
    std::erase_if(layouts, [layout](const Handle<Component>& h) { return !h || h.get() == layout; });
}

LayoutElement* LayoutRegistry::ElementOf(const GameObject* go) {
    auto& elements = go->world().Static<LayoutRegistry>().elements;
    // This lookup runs for each child on each arrange, so a world without elements skips the
    // hashing.
    if (elements.empty()) return nullptr;
    auto it = elements.find(go);
    return it != elements.end() ? it->second.get() : nullptr;
}

void RebuildAllLayouts(World& world) {
    auto& reg = world.Static<LayoutRegistry>();
    // The stored count starts at the largest size_t, so the first call syncs the whole world.
    if (reg.syncedObjectCount != world.objects().size()) {
        reg.syncedObjectCount = world.objects().size();
        for (auto& go : world.objects())
            if (!go->destroyed() && !go->transform()->parent()) SyncTree(go->transform());
    }
    // Dead handles must go before the loop below, which dereferences each one unchecked.
    std::erase_if(reg.layouts, [](const Handle<Component>& h) { return !h; });
    if (reg.layouts.empty()) return;
    // Deepest first, so a content panel is sized after the rows inside it are; on one object the
    // fitter sizes it before its group arranges the children.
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
        // The static cast relies on Add receiving nothing but fitters and groups.
        order.push_back({Depth(h->transform()), f, f ? nullptr : static_cast<LayoutGroup*>(h.get())});
    }
    // Fitters come before groups across a whole depth level, and remaining ties keep their
    // registration order.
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

void RebuildLayout(Transform* root) {
    // An inactive object ends the recursion, so its whole subtree is left as it was.
    if (!root || !root->gameObject()->activeInHierarchy()) return;
    if (auto* rt = dynamic_cast<RectTransform*>(root)) rt->Sync();
    for (Transform* c : root->children()) RebuildLayout(c);
    GameObject* go = root->gameObject();
    // The children are settled by now, and Arrange comes last because it reads the size that
    // fitting may change.
    if (auto* f = go->GetComponent<ContentSizeFitter>(); f && f->enabled()) f->Fit();
    if (auto* g = go->GetComponent<LayoutGroup>(); g && g->enabled()) g->Arrange();
}

}  // namespace orva::engine::ui
