// AudioTypes.h -- the list of engine/audio classes known to the reflection registry.
#pragma once

namespace orva::engine {
// Registers clips, sources and the listener (idempotent).
void RegisterAudioTypes();
}  // namespace orva::engine
