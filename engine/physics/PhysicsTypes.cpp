/*
 * Runs the Bind functions of the physics component classes once per process, with Collider ahead
 * of the collider classes built on it.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace orva::engine {

void RegisterPhysicsTypes() {
    // The initialiser of a function-level static runs once even if threads call together; later
    // calls skip it.
    static const bool once = [] {
        Collider::Bind();
        BoxCollider::Bind();
        SphereCollider::Bind();
        CapsuleCollider::Bind();
        MeshCollider::Bind();
        CharacterController::Bind();
        Rigidbody::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
