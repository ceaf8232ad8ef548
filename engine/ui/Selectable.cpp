/*
 * Holds what interactive widgets share: whether they accept input, which state they are in and the
 * tint that shows it. The state is not stored but worked out on demand from the interactable rule,
 * the event system's pressed object and the selected flag. Enabled instances are listed per world,
 * and UpdateSelectableTints polls that list, so a change of state needs no notification to reach
 * the tint. A fade starts only when the state differs from the one last shown.
 */
#include "engine/ui/Selectable.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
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
    // A disabled object must not stay selected; another object's selection is left alone.
    if (es.selected() == gameObject()) es.SetSelected(nullptr);
}

// The order of the tests is the priority: a widget that is not interactable shows as disabled even
// while pressed or selected, and pressed wins over selected.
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
    // Leaves tinted_ unset, so the tint is tried again on later calls until a graphic exists.
    if (!g) return;
    SelectionState state = currentState();
    // Without this test the polling would restart the fade at each step. The tinted_ flag lets the
    // first call through even when the state equals the initial Normal.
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
    // The multiplier scales alpha as well: 0.5 turns the default disabled alpha of 0.5 into 0.25.
    g->CrossFadeColor({c.r * m, c.g * m, c.b * m, c.a * m}, instant ? 0 : colors.fadeDuration, true, true);
}

void UpdateSelectableTints(World& world) {
    auto& items = world.Static<SelectableList>().items;
    std::erase_if(items, [](const Handle<Selectable>& h) { return !h; });
    // Iterates over a copy, so the list may change while tints are updated.
    auto snapshot = items;
    for (auto& h : snapshot)
        if (h && h->isActiveAndEnabled()) h->UpdateTint();
}

void Selectable::PlayClickSound() const {
    // The widget's own sound goes first, then the event system's; when both are empty nothing
    // plays.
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

}  // namespace orva::engine::ui
