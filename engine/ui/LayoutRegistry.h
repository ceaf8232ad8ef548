// LayoutRegistry.h -- the world's enabled layout components and the pass that settles them each frame.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace orva::engine::ui {

class LayoutElement;

// Enabled layout components of a world, so the per-frame step does not search every object.
struct LayoutRegistry {
    std::vector<Handle<Component>> layouts;  // groups and fitters
    std::unordered_map<const GameObject*, Handle<LayoutElement>> elements;
    size_t syncedObjectCount = static_cast<size_t>(-1);

    static LayoutRegistry& Of(World& world);
    void Add(Component* layout) { layouts.push_back(layout); }
    void Remove(const Component* layout);
    // The enabled element on an object, or null.
    static LayoutElement* ElementOf(const GameObject* go);
};

// Fits and arranges every layout under root, children before parents so sizes settle in one pass.
void RebuildLayout(Transform* root);
// The same for every enabled layout of the world (the UI step); rectangles written straight into
// their fields (scene loads) are applied first whenever the world's objects changed.
void RebuildAllLayouts(World& world);

}  // namespace orva::engine::ui
