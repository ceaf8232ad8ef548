// UiTypes.h -- registers the widget types, their fields and methods for scene data; idempotent.
#pragma once

namespace orva::engine::ui {
void RegisterUiTypes();
struct UiTypeRegistrar;  // friend of the widgets whose stored fields are private
}  // namespace orva::engine::ui
