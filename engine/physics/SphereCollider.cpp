/*
 * Makes sphere colliders known to the type registry, with radius as a field on top of Collider.
 */
#include "engine/physics/SphereCollider.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void SphereCollider::Bind() {
    reflect::Register<SphereCollider>("SphereCollider")
        .base<Collider>()
        .field("radius", &SphereCollider::radius);
}

}  // namespace orva::engine
