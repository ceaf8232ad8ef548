// AnimTypes.h -- the list of engine/anim classes and records known to the reflection registry.
#pragma once

namespace orva::engine {
// Registers controllers, animators, legacy clips and their records (idempotent).
void RegisterAnimTypes();
}  // namespace orva::engine
