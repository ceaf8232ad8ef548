// RenderTypes.h -- the list of engine/render classes known to the reflection registry.
#pragma once

namespace orva::engine {
// Registers the camera and the draw colour (idempotent).
void RegisterRenderTypes();
}  // namespace orva::engine
