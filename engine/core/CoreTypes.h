// CoreTypes.h -- registers the engine's own types (Component, Transform, DataAsset) with the registry.
#pragma once

namespace orva::engine {
// Idempotent; RegisterEngineTypes() calls it at start-up.
void RegisterCoreTypes();
}  // namespace orva::engine
