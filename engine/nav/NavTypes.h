// NavTypes.h -- the list of engine/nav classes known to the reflection registry.
#pragma once

namespace orva::engine {
// Registers the navigation agent (idempotent).
void RegisterNavTypes();
}  // namespace orva::engine
