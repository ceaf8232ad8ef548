// CoreTypes.h -- registers the engine's own types (Component, Transform, DataAsset) with the registry.
#pragma once

namespace orva::engine {
// Idempotent; every World calls it, so user code rarely needs to.
void RegisterCoreTypes();
}  // namespace orva::engine
