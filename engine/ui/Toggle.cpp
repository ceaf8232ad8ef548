/*
 * Switches a widget between on and off and keeps its graphic, its group and its listeners in step.
 * Clicks and setIsOn both go through Set, which stores the state before it tells the group and
 * then its own listeners. Membership in a group lasts while the toggle is active and enabled:
 * OnEnable joins, OnDisable leaves.
 */
#include "engine/ui/Toggle.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void Toggle::setGroup(ToggleGroup* g) {
    if (auto* old = group_.get()) old->Unregister(this);
    group_ = g;
    if (g && isActiveAndEnabled()) {
        g->Register(this);
        if (isOn_) g->NotifyOn(this, true);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // A toggle loaded off shows no check mark before its first change.
    if (auto* gr = graphic.get()) gr->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0, true);
    if (auto* g = group_.get()) {
        g->Register(this);
        // When several toggles of a group are loaded on, the one enabled last stays on.
        if (isOn_) g->NotifyOn(this, true);
    }
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (auto* g = group_.get()) g->Unregister(this);
}

void Toggle::Set(bool on, bool notify, bool byGroup) {
    if (on == isOn_) return;
    ToggleGroup* g = group_.get();
    // The last toggle on in a group that must keep one stays on.
    if (!on && !byGroup && g && !g->allowSwitchOff && isActiveAndEnabled()) return;
    isOn_ = on;
    if (auto* gr = graphic.get()) gr->CrossFadeAlpha(on ? 1.0f : 0.0f, 0, true);
    // The others go off, and their listeners run, before this toggle's own listeners hear of the
    // change.
    if (on && g && isActiveAndEnabled()) g->NotifyOn(this, notify);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    PlayClickSound();
    setIsOn(!isOn_);
}

void Toggle::Bind() {
    reflect::Register<Toggle>("Toggle")
        .base<Selectable>()
        .field("isOn", &Toggle::isOn_)
        .field("group", &Toggle::group_)
        .field("graphic", &Toggle::graphic)
        .field("onValueChanged", &Toggle::onValueChanged)
        .method("SetIsOn", &Toggle::setIsOn);
}

}  // namespace orva::engine::ui
