// NetClientTypes.h -- the list of net/client components known to the reflection registry.
#pragma once

namespace orva::net {
// Registers NetworkView (idempotent).
void RegisterNetClientTypes();
}  // namespace orva::net
