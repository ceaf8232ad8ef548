// Rigidbody.cpp -- a body's velocities, forces and pose, read from and written to its Bullet body.
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletWorld.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

// A body that was never built has no proxy, so there is nothing to forget and the lookup of the
// world's physics is skipped.
Rigidbody::~Rigidbody() {
    if (PhysicsWorld* pw = proxy_ ? PhysicsWorld::Existing(*this) : nullptr) pw->Forget(this);
}

// Enabling may create the world's physics, and it only marks the object as changed. Until a proxy
// is attached, the setters and force calls below keep their results in this component's own
// fields.
void Rigidbody::OnEnable() {
    PhysicsWorld::Of(world()).MarkDirty(gameObject());
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* pw = PhysicsWorld::Existing(*this)) pw->MarkDirty(gameObject());
}

namespace {
// Bad numbers (a corrupt packet, a division by zero upstream) are refused before they reach Bullet.
bool Finite(const Component& c, Vector3 v, const char* what) {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    c.world().log().Error(std::string("Rigidbody.") + what + " ignores a non-finite vector on " + c.name());
    return false;
}

// Gives the Bullet body only when it exists and is simulated. Null covers three cases: no proxy, a
// proxy without a rigid body, and a kinematic one. Writers use this, while the getters look at the
// proxy directly and so read kinematic bodies too.
btRigidBody* Dynamic(detail::Proxy* p) {
    btRigidBody* b = p ? p->rigid() : nullptr;
    return b && !p->kinematic ? b : nullptr;
}
}  // namespace

Vector3 Rigidbody::velocity() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    return b ? detail::FromBt(b->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(Vector3 v) {
    if (!Finite(*this, v, "velocity")) return;
    // Stored even when a live body takes the value, because velocity() falls back to this field
    // whenever there is no body.
    velocity_ = v;
    if (btRigidBody* b = Dynamic(proxy_)) {
        b->setLinearVelocity(detail::ToBt(v));
        // Bullet does not integrate a sleeping body, so without waking it the new velocity would
        // have no effect.
        b->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    return b ? detail::FromBt(b->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vector3 w) {
    if (!Finite(*this, w, "angularVelocity")) return;
    angularVelocity_ = w;
    if (btRigidBody* b = Dynamic(proxy_)) {
        b->setAngularVelocity(detail::ToBt(w));
        b->activate(true);
    }
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (isKinematic || !Finite(*this, force, "AddForce")) return;
    // The floor keeps the division by m below finite when mass is zero or negative.
    float m = mass > 1e-4f ? mass : 1e-4f;
    btRigidBody* b = Dynamic(proxy_);
    switch (mode) {
        // The mass-independent modes are scaled by mass and then share the next case. With mass 2,
        // an acceleration of 3 becomes a force of 6.
        case ForceMode::Acceleration:
            force *= m;
            [[fallthrough]];
        case ForceMode::Force:
            if (b)
                b->applyCentralForce(detail::ToBt(force));
            else
                pendingForce_ += force;
            break;
        case ForceMode::VelocityChange:
            force *= m;
            [[fallthrough]];
        // An impulse changes velocity at once, so without a body it goes straight into the stored
        // velocity. With mass 2, an impulse of 10 adds 5, and a VelocityChange of 5 becomes 10
        // above and adds 5 again.
        case ForceMode::Impulse:
            if (b)
                b->applyCentralImpulse(detail::ToBt(force));
            else
                velocity_ += force / m;
            break;
    }
    if (b) b->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) {
    AddForce(transform()->rotation() * force, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
    if (!Finite(*this, force, "AddForceAtPosition") || !Finite(*this, position, "AddForceAtPosition")) return;
    btRigidBody* b = Dynamic(proxy_);
    // With no simulated body there is no centre to measure the lever arm from, so only the linear
    // part is applied. AddForce also turns away kinematic bodies here.
    if (!b) return AddForce(force, mode);
    float m = mass > 1e-4f ? mass : 1e-4f;
    // Bullet expects the point relative to the body's centre, in world axes, not as a world
    // position.
    btVector3 rel = detail::ToBt(position) - b->getWorldTransform().getOrigin();
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) force *= m;
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        b->applyForce(detail::ToBt(force), rel);
    else
        b->applyImpulse(detail::ToBt(force), rel);
    b->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (isKinematic || !Finite(*this, torque, "AddTorque")) return;
    btRigidBody* b = Dynamic(proxy_);
    if (!b) {
        if (mode == ForceMode::VelocityChange)
            angularVelocity_ += torque;
        else
            pendingTorque_ += torque;
        return;
    }
    btVector3 t = detail::ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        // Acceleration bypasses the inertia tensor by adding one fixed step's worth of spin
        // directly. At a step of 0.02 s, a torque of 10 adds 0.2 rad/s.
        case ForceMode::Acceleration:
            b->setAngularVelocity(b->getAngularVelocity() + t * world().time().fixedDeltaTime());
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + t);
            break;
    }
    b->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) {
    AddTorque(transform()->rotation() * torque, mode);
}

// The object's pose from the body's (which sits at its one collider's centre).
Vector3 Rigidbody::position() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    // The body's pose is the object's pose times offset, so the inverse on the right recovers the
    // object. Unrotated, with an offset of 1 up and the body at height 3, the object is at height
    // 2.
    return b ? detail::FromBt((b->getWorldTransform() * proxy_->offset.inverse()).getOrigin())
             : transform()->position();
}

Quaternion Rigidbody::rotation() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    return b ? detail::FromBt((b->getWorldTransform() * proxy_->offset.inverse()).getRotation())
             : transform()->rotation();
}

// Moves the object's transform, not the Bullet body, so position() can still return the old pose
// until the two are synchronised.
void Rigidbody::MovePosition(Vector3 p) {
    transform()->setPosition(p);
}

void Rigidbody::MoveRotation(Quaternion q) {
    transform()->setRotation(q);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    // An object with no body counts as awake.
    return b && !b->isActive();
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr) b->activate(true);
}

void Rigidbody::Bind() {
    reflect::Register<Rigidbody>("Rigidbody")
        .base<Component>()
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic);
}

}  // namespace orva::engine
