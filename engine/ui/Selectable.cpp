#include "engine/ui/Selectable.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiTypes.h"

namespace orva::engine::ui {

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

void Selectable::Select() {
    EventSystem::Of(world()).SetSelected(gameObject());
}

namespace {
struct SelectableList {
    std::vector<Handle<Selectable>> items;
};
}  // namespace

void Selectable::OnEnable() {
    world().Static<SelectableList>().items.push_back(this);
    UpdateTint(true);
}

void Selectable::OnDisable() {
    std::erase_if(world().Static<SelectableList>().items,
                  [this](const Handle<Selectable>& h) { return !h || h.get() == this; });
    EventSystem& es = EventSystem::Of(world());
    if (es.selected() == gameObject()) es.SetSelected(nullptr);
}

SelectionState Selectable::currentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (EventSystem::Of(world()).IsPressed(gameObject())) return SelectionState::Pressed;
    if (selected_) return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::UpdateTint(bool instant) {
    if (transition != SelectionTransition::ColorTint) return;
    Graphic* g = targetGraphic.get();
    if (!g) g = gameObject()->GetComponent<Graphic>();
    if (!g) return;
    SelectionState state = currentState();
    if (tinted_ && state == tintState_) return;
    tinted_ = true;
    tintState_ = state;
    Color c = colors.normalColor;
    switch (state) {
        case SelectionState::Normal:
            c = colors.normalColor;
            break;
        case SelectionState::Highlighted:
            c = colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            c = colors.pressedColor;
            break;
        case SelectionState::Selected:
            c = colors.selectedColor;
            break;
        case SelectionState::Disabled:
            c = colors.disabledColor;
            break;
    }
    float m = colors.colorMultiplier;
    g->CrossFadeColor({c.r * m, c.g * m, c.b * m, c.a * m}, instant ? 0 : colors.fadeDuration, true, true);
}

void UpdateSelectableTints(World& world) {
    auto& items = world.Static<SelectableList>().items;
    std::erase_if(items, [](const Handle<Selectable>& h) { return !h; });
    auto snapshot = items;
    for (auto& h : snapshot)
        if (h && h->isActiveAndEnabled()) h->UpdateTint();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != 0) return;
    if (IsInteractable()) PlayClickSound();
    Press();
}

void Button::Press() {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

// ---- toggles ----

void ToggleGroup::Register(Toggle* t) {
    for (auto& h : toggles_)
        if (h.get() == t) return;
    toggles_.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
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
    for (auto& h : std::vector<Handle<Toggle>>(toggles_))
        if (h && h.get() != on && h->isOn()) h->Set(false, sendCallback, true);
}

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
    if (on && g && isActiveAndEnabled()) g->NotifyOn(this, notify);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    PlayClickSound();
    setIsOn(!isOn_);
}

void Selectable::PlayClickSound() const {
    const std::string& clip = clickSound.empty() ? EventSystem::Of(world()).clickSound : clickSound;
    if (!clip.empty()) Audio::Of(world()).PlayInterface(clip);
}

void Selectable::Bind() {
    reflect::Register<Selectable>("Selectable")
        .base<Component>()
        .field("interactable", &Selectable::interactable)
        .field("targetGraphic", &Selectable::targetGraphic)
        .field("transition", &Selectable::transition)
        .field("colors", &Selectable::colors)
        .field("clickSound", &Selectable::clickSound)
        .method("Select", &Selectable::Select);
}

void Button::Bind() {
    reflect::Register<Button>("Button")
        .base<Selectable>()
        .field("onClick", &Button::onClick)
        .method("Press", &Button::Press);
}

void ToggleGroup::Bind() {
    reflect::Register<ToggleGroup>("ToggleGroup")
        .base<Component>()
        .field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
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
