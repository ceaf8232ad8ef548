/*
 * Swaps the listed objects for the editor canvas and back through their active flags alone, with
 * no record of how they stood before.
 */
#include "game/controls/ControlsOpener.h"

#include "engine/reflect/Registry.h"

namespace orva::game {

void ControlsOpener::Open() {
    for (auto& go : componentsToEnableOrDisable)
        if (go) go->SetActive(false);
    if (controlCanvas) controlCanvas->SetActive(true);
}

void ControlsOpener::Close() {
    // Each listed object that still exists is switched on, whatever its state was before Open;
    // empty handles are skipped.
    for (auto& go : componentsToEnableOrDisable)
        if (go) go->SetActive(true);
    if (controlCanvas) controlCanvas->SetActive(false);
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
