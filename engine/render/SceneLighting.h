// SceneLighting.h -- the sun, sky, ambient and fog of a scene; a scene without one gets the defaults.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

class World;

// Plain values, so a scene without a SceneLighting still has some to draw with.
struct Lighting {
    Vector3 sunDirection{0.35f, -0.8f, 0.45f};  // the way the light travels
    Color sunColor{1.0f, 0.95f, 0.85f, 1};
    float sunIntensity = 1.0f;
    Color skyColor{0.45f, 0.62f, 0.85f, 1};      // zenith, and the ambient from above
    Color horizonColor{0.78f, 0.84f, 0.90f, 1};  // sky near the horizon, and the fog
    Color groundColor{0.30f, 0.27f, 0.22f, 1};   // ambient from below
    float ambientIntensity = 0.55f;
    float fogDensity = 0.012f;  // exponential, per metre
    float shadowDistance = 80;  // metres around the eye that cast shadows
};

class SceneLighting : public Component, public Lighting {
  public:
    static void Bind();
};

// The values of the enabled SceneLighting on an active object, or the defaults (found false).
Lighting LightingOf(World& world, bool* found = nullptr);

}  // namespace orva::engine
