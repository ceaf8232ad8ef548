// Rigidbody.h -- a simulated body: mass, drag, gravity, kinematic flag, velocities, forces.
//
// The body is made of the non-trigger colliders on its own object. A dynamic body writes its pose
// back to the transform after every physics step; moving the transform yourself teleports it.
// A kinematic body follows its transform and pushes dynamic bodies without being pushed.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

namespace detail {
struct Proxy;
}

enum class ForceMode : uint8_t {
    Force,           // mass * distance / time^2, spread over the next step
    Acceleration,    // distance / time^2, ignores mass
    Impulse,         // mass * distance / time, at once
    VelocityChange,  // distance / time, at once, ignores mass
};

class Rigidbody : public Component {
  public:
    static void Bind();
    ~Rigidbody() override;

    float mass = 1;
    float drag = 0;  // linear: the speed falls by about e^-drag each second
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;

    Vector3 velocity() const;
    void setVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians per second
    void setAngularVelocity(Vector3 w);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    // Pose of the body (the transform's after each step).
    Vector3 position() const;
    Quaternion rotation() const;
    // For kinematic bodies: where the body goes in the next step.
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);

    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    friend struct detail::Proxy;
    detail::Proxy* proxy_ = nullptr;  // owned by the physics world
    // Kept while the body is out of the world (disabled, or before the first step).
    Vector3 velocity_, angularVelocity_;
    Vector3 pendingForce_, pendingTorque_;  // Force / Acceleration modes before the body exists
};

}  // namespace orva::engine
