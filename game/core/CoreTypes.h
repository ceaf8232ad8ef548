// CoreTypes.h -- registers the core game types (enums, configuration records, components) by name.
#pragma once

namespace orva::game {

// Safe to call more than once; programs call it before loading content.
void RegisterCoreTypes();

}  // namespace orva::game
