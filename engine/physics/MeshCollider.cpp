/*
 * Registers the mesh collider's vertex and triangle lists with reflection, on top of the fields of
 * Collider.
 */
#include "engine/physics/MeshCollider.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void MeshCollider::Bind() {
    reflect::Register<MeshCollider>("MeshCollider")
        .base<Collider>()
        .field("vertices", &MeshCollider::vertices)
        .field("triangles", &MeshCollider::triangles);
}

}  // namespace orva::engine
