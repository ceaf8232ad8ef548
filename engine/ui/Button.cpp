/*
 * Turns a click of button 0 into a sound and the onClick event; Press checks IsInteractable again
 * because reflected callers reach it without OnPointerClick.
 */
#include "engine/ui/Button.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != 0) return;
    if (IsInteractable()) PlayClickSound();
    Press();
}

void Button::Press() {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

void Button::Bind() {
    reflect::Register<Button>("Button")
        .base<Selectable>()
        .field("onClick", &Button::onClick)
        .method("Press", &Button::Press);
}

}  // namespace orva::engine::ui
