/*
 * Keeps the element in the world's registry while it is enabled, keyed by its object, so layouts
 * can look up overrides cheaply.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/LayoutRegistry.h"

namespace orva::engine::ui {

void LayoutElement::OnEnable() {
    LayoutRegistry::Of(world()).elements[gameObject()] = this;
}

void LayoutElement::OnDisable() {
    auto& e = LayoutRegistry::Of(world()).elements;
    // Another element on the same object may have taken over the entry, so only a dead one or our
    // own is erased.
    if (auto it = e.find(gameObject()); it != e.end() && (!it->second || it->second.get() == this))
        e.erase(it);
}

void LayoutElement::Bind() {
    reflect::Register<LayoutElement>("LayoutElement")
        .base<Component>()
        .field("preferredWidth", &LayoutElement::preferredWidth)
        .field("preferredHeight", &LayoutElement::preferredHeight)
        .field("ignoreLayout", &LayoutElement::ignoreLayout);
}

}  // namespace orva::engine::ui
