/*
 * Registers the box collider for reflection under Collider, with size as its field.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void BoxCollider::Bind() {
    reflect::Register<BoxCollider>("BoxCollider").base<Collider>().field("size", &BoxCollider::size);
}

}  // namespace orva::engine
