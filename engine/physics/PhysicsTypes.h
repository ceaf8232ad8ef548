// PhysicsTypes.h -- the list of engine/physics classes known to the reflection registry.
#pragma once

namespace orva::engine {
// Registers the collider, body and controller types (idempotent).
void RegisterPhysicsTypes();
}  // namespace orva::engine
