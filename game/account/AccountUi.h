// AccountUi.h -- small widget helpers shared by the account and player-service screens: a missing
// reference is skipped, as the scene may leave any widget out.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace orva::game::ui {

inline void SetText(const engine::Handle<engine::ui::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}
inline void Show(const engine::Handle<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
template <class W>
inline void Interactable(const engine::Handle<W>& w, bool on) {
    if (w) w->interactable = on;
}
inline std::string FieldText(const engine::Handle<engine::ui::InputField>& f) {
    return f ? f->text() : std::string();
}
// The object that holds a widget (hidden together with it).
template <class W>
inline void ShowHolder(const engine::Handle<W>& w, bool on) {
    if (w) w->gameObject()->SetActive(on);
}

}  // namespace orva::game::ui
