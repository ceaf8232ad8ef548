/*
 * Holds handles to the toggles that joined and switches the others off when one goes on. Toggles
 * join and leave through Register and Unregister and report going on through NotifyOn, which calls
 * back into Toggle::Set with byGroup set.
 */
#include "engine/ui/ToggleGroup.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Toggle.h"

namespace orva::engine::ui {

void ToggleGroup::Register(Toggle* t) {
    for (auto& h : toggles_)
        if (h.get() == t) return;
    toggles_.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
    // Handles whose toggle is gone are swept out in the same pass.
    std::erase_if(toggles_, [t](const Handle<Toggle>& h) { return !h || h.get() == t; });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& h : toggles_)
        if (h && h->isOn()) out.push_back(h.get());
    return out;
}

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool keep = allowSwitchOff;
    allowSwitchOff = true;
    for (auto* t : ActiveToggles()) t->Set(false, sendCallback, true);
    allowSwitchOff = keep;
}

void ToggleGroup::NotifyOn(Toggle* on, bool sendCallback) {
    // Works on a copy, since a listener run by Set may enable or disable toggles and so change
    // toggles_.
    for (auto& h : std::vector<Handle<Toggle>>(toggles_))
        if (h && h.get() != on && h->isOn()) h->Set(false, sendCallback, true);
}

void ToggleGroup::Bind() {
    reflect::Register<ToggleGroup>("ToggleGroup")
        .base<Component>()
        .field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
}

}  // namespace orva::engine::ui
