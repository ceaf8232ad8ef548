// UiTypes.h -- the list of engine/ui widgets, enums and records known to the reflection registry.
#pragma once

namespace orva::engine::ui {
// Registers every widget, its fields and methods for scene data (idempotent).
void RegisterUiTypes();
}  // namespace orva::engine::ui
