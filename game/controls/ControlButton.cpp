#include "game/controls/ControlButton.h"

#include "engine/reflect/Registry.h"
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

void ControlButton::Bind() {
    reflect::Register<ControlButton>("ControlButton").base<engine::Component>();
}

void ControlsOpener::Bind() {
    reflect::Register<ControlsOpener>("ControlsOpener")
        .base<engine::Component>()
        .field("componentsToEnableOrDisable", &ControlsOpener::componentsToEnableOrDisable)
        .field("controlCanvas", &ControlsOpener::controlCanvas)
        .method("Open", &ControlsOpener::Open)
        .method("Close", &ControlsOpener::Close);
}

}  // namespace orva::game
