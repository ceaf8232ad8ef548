// Contacts.h -- results of casts and contacts, and the interface a component implements to hear them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Vector3.h"

namespace orva::engine {

class Collider;
class Rigidbody;
class Transform;
class GameObject;
class CharacterController;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;

    Transform* transform() const;
    GameObject* gameObject() const;
    Rigidbody* rigidbody() const;  // the hit collider's body, or nullptr
};

struct ContactPoint {
    Vector3 point;   // on the other collider's surface
    Vector3 normal;  // points from the other collider towards this one
    float separation = 0;
};

// One side's view of a collision between two non-trigger colliders.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other body, or nullptr
    Vector3 relativeVelocity;        // this body's velocity minus the other's, as they met (before the step)
    std::vector<ContactPoint> contacts;

    GameObject* gameObject() const;
    Transform* transform() const;
};

// A surface the character controller touched during Move.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;

    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

// Components that want contact news derive from this as well as from Component. Callbacks reach every
// enabled listener on the object of each collider, after the physics step (controller hits: during Move).
class PhysicsListener {
  public:
    virtual ~PhysicsListener() = default;
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}
};

}  // namespace orva::engine
