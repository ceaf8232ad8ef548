#include "game/controls/ControlButton.h"

#include "game/core/Prefs.h"

namespace orva::game {

void ControlButton::Awake() {
    if (!tr) tr = dynamic_cast<engine::ui::RectTransform*>(transform());
    if (tr) tr->setAnchoredPosition({Prefs::GetFloat(name() + "x", 0), Prefs::GetFloat(name() + "y", 0)});
}

void ControlsOpener::Open() {
    for (auto& go : componentsToEnableOrDisable)
        if (go) go->SetActive(false);
    if (controlCanvas) controlCanvas->SetActive(true);
}

void ControlsOpener::Close() {
    for (auto& go : componentsToEnableOrDisable)
        if (go) go->SetActive(true);
    if (controlCanvas) controlCanvas->SetActive(false);
}

}  // namespace orva::game
