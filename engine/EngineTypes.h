// EngineTypes.h -- every engine folder's list of reflected types, registered in one call at start-up.
#pragma once

namespace orva::engine {
// Registers the types of engine/core, input, physics, nav, ui, anim, audio and render (idempotent).
void RegisterEngineTypes();
}  // namespace orva::engine
