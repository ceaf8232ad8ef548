/*
 * Exposes the lighting fields to reflection and picks the values a scene is lit with. LightingOf
 * takes the first active component it meets, so with several the search order decides.
 */
#include "engine/render/SceneLighting.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

void SceneLighting::Bind() {
    reflect::Register<SceneLighting>("SceneLighting")
        .base<Component>()
        .field("sunDirection", &SceneLighting::sunDirection)
        .field("sunColor", &SceneLighting::sunColor)
        .field("sunIntensity", &SceneLighting::sunIntensity)
        .field("skyColor", &SceneLighting::skyColor)
        .field("horizonColor", &SceneLighting::horizonColor)
        .field("groundColor", &SceneLighting::groundColor)
        .field("ambientIntensity", &SceneLighting::ambientIntensity)
        .field("fogDensity", &SceneLighting::fogDensity)
        .field("shadowDistance", &SceneLighting::shadowDistance);
}

Lighting LightingOf(World& world, bool* found) {
    if (found) *found = false;
    // The flag was cleared beforehand, so it is right on both ways out.
    for (SceneLighting* l : world.FindObjectsOfType<SceneLighting>())
        if (l->isActiveAndEnabled()) {
            if (found) *found = true;
            // Copies just the Lighting part, so the result does not depend on the component
            // staying alive.
            return *l;
        }
    return {};
}

}  // namespace orva::engine
