// ControlsTypes.h -- registers the touch-control and layout-editor components with the reflection
// registry (scene files name them). Safe to call more than once.
#pragma once

namespace orva::game {
void RegisterControlsTypes();
}
