/*
 * Places a touch control at the anchored position that UIDrag::SaveData stored under the same
 * object name, read once when the object wakes.
 */
#include "game/controls/ControlButton.h"

#include "engine/reflect/Registry.h"
#include "game/core/Prefs.h"

namespace orva::game {

void ControlButton::Awake() {
    if (!tr) tr = dynamic_cast<engine::ui::RectTransform*>(transform());
    if (tr) tr->setAnchoredPosition({Prefs::GetFloat(name() + "x", 0), Prefs::GetFloat(name() + "y", 0)});
}

void ControlButton::Bind() {
    reflect::Register<ControlButton>("ControlButton").base<engine::Component>();
}

}  // namespace orva::game
