// CharacterController.h -- an upright capsule moved by Move(): slides along walls, climbs steps up to
// stepOffset, refuses slopes steeper than slopeLimit, and reports what it touched.
#pragma once

#include <cstdint>

#include "engine/physics/Collider.h"

namespace orva::engine {

enum CollisionFlags : uint8_t { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

class CharacterController : public Collider {
  public:
    static void Bind();
    CharacterController() : Collider(ColliderKind::Controller) {}

    float height = 2;  // end to end; the capsule never rotates and ignores scale
    float radius = 0.5f;
    float slopeLimit = 45;  // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;  // gap kept between the capsule and what it touches
    float minMoveDistance = 0;

    // Moves by motion (world units), sliding along what it hits; the owner's physics listeners get
    // OnControllerColliderHit for each surface touched. Returns the collision flags of this move.
    uint8_t Move(Vector3 motion);
    // Moves at speed (units per second) horizontally for this frame's delta time, with gravity.
    bool SimpleMove(Vector3 speed);

    bool isGrounded() const { return (flags_ & CollidedBelow) != 0; }
    uint8_t collisionFlags() const { return flags_; }
    // Actual displacement of the last move divided by the frame (or fixed step) time.
    Vector3 velocity() const { return velocity_; }

  private:
    friend class PhysicsWorld;
    uint8_t flags_ = CollidedNone;
    Vector3 velocity_;
    float fallSpeed_ = 0;  // SimpleMove's accumulated gravity
};

}  // namespace orva::engine
