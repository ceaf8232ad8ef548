/*
 * Registers the capsule collider for reflection under Collider, so that its radius, height and
 * axis can be reached by name.
 */
#include "engine/physics/CapsuleCollider.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void CapsuleCollider::Bind() {
    reflect::Register<CapsuleCollider>("CapsuleCollider")
        .base<Collider>()
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

}  // namespace orva::engine
