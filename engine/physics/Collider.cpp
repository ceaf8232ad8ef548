// Collider.cpp -- colliders and bodies join and leave their world's physics with their component.
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletWorld.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

namespace {

PhysicsWorld* ExistingPhysics(const Component& c) {
    auto* slot = c.world().FindStatic<std::unique_ptr<PhysicsWorld>>();
    return slot ? slot->get() : nullptr;
}

}  // namespace

Collider::~Collider() {
    if (PhysicsWorld* pw = proxy_ ? ExistingPhysics(*this) : nullptr) pw->Forget(this);
}

void Collider::OnEnable() {
    PhysicsWorld::Of(world()).MarkDirty(gameObject());
}

void Collider::OnDisable() {
    if (PhysicsWorld* pw = ExistingPhysics(*this)) pw->MarkDirty(gameObject());
}

Rigidbody* Collider::attachedRigidbody() const {
    for (Rigidbody* rb : gameObject()->GetComponents<Rigidbody>()) {
        if (rb->isActiveAndEnabled()) return rb;
    }
    return nullptr;
}

Bounds Collider::bounds() const {
    const detail::Proxy* p = proxy_;
    if (!p || !p->object) return {};
    btVector3 lo, hi;
    const btTransform& pose = p->object->getWorldTransform();
    if (p->kind == detail::Proxy::Kind::Body && p->shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(p->shape.get());
        for (size_t i = 0; i < p->parts.size(); ++i) {
            if (p->parts[i] != this) continue;
            compound->getChildShape(static_cast<int>(i))
                ->getAabb(pose * compound->getChildTransform(static_cast<int>(i)), lo, hi);
            return {detail::FromBt(lo), detail::FromBt(hi)};
        }
        return {};
    }
    p->shape->getAabb(pose, lo, hi);
    return {detail::FromBt(lo), detail::FromBt(hi)};
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::~Rigidbody() {
    if (PhysicsWorld* pw = proxy_ ? ExistingPhysics(*this) : nullptr) pw->Forget(this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Of(world()).MarkDirty(gameObject());
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* pw = ExistingPhysics(*this)) pw->MarkDirty(gameObject());
}

namespace {
// Bad numbers (a corrupt packet, a division by zero upstream) are refused before they reach Bullet.
bool Finite(const Component& c, Vector3 v, const char* what) {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    c.world().log().Error(std::string("Rigidbody.") + what + " ignores a non-finite vector on " + c.name());
    return false;
}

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
    velocity_ = v;
    if (btRigidBody* b = Dynamic(proxy_)) {
        b->setLinearVelocity(detail::ToBt(v));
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
    float m = mass > 1e-4f ? mass : 1e-4f;
    btRigidBody* b = Dynamic(proxy_);
    switch (mode) {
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
    if (!b) return AddForce(force, mode);
    float m = mass > 1e-4f ? mass : 1e-4f;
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
    return b ? detail::FromBt((b->getWorldTransform() * proxy_->offset.inverse()).getOrigin())
             : transform()->position();
}

Quaternion Rigidbody::rotation() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    return b ? detail::FromBt((b->getWorldTransform() * proxy_->offset.inverse()).getRotation())
             : transform()->rotation();
}

void Rigidbody::MovePosition(Vector3 p) {
    transform()->setPosition(p);
}

void Rigidbody::MoveRotation(Quaternion q) {
    transform()->setRotation(q);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr;
    return b && !b->isActive();
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = proxy_ ? proxy_->rigid() : nullptr) b->activate(true);
}

// ---------------------------------------------------------------- CharacterController

uint8_t CharacterController::Move(Vector3 motion) {
    return PhysicsWorld::Of(world()).MoveController(*this, motion);
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = world().time().deltaTime();
    fallSpeed_ = isGrounded() ? 0 : fallSpeed_ + PhysicsWorld::Of(world()).settings().gravity.y * dt;
    Move({speed.x * dt, (fallSpeed_ - 1) * dt, speed.z * dt});
    return isGrounded();
}

// ---------------------------------------------------------------- results

Transform* RaycastHit::transform() const {
    return collider ? collider->transform() : nullptr;
}
GameObject* RaycastHit::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}
Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}
GameObject* Collision::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}
Transform* Collision::transform() const {
    return collider ? collider->transform() : nullptr;
}
GameObject* ControllerColliderHit::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}
Transform* ControllerColliderHit::transform() const {
    return collider ? collider->transform() : nullptr;
}
Rigidbody* ControllerColliderHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

// ---------------------------------------------------------------- registration

void RegisterPhysicsTypes() {
    static const bool done = [] {
        using reflect::Register;
        Register<Collider>("Collider")
            .base<Component>()
            .field("center", &Collider::center)
            .field("isTrigger", &Collider::isTrigger);
        Register<BoxCollider>("BoxCollider").base<Collider>().field("size", &BoxCollider::size);
        Register<SphereCollider>("SphereCollider").base<Collider>().field("radius", &SphereCollider::radius);
        Register<CapsuleCollider>("CapsuleCollider")
            .base<Collider>()
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .field("direction", &CapsuleCollider::direction);
        Register<MeshCollider>("MeshCollider")
            .base<Collider>()
            .field("vertices", &MeshCollider::vertices)
            .field("triangles", &MeshCollider::triangles);
        Register<CharacterController>("CharacterController")
            .base<Collider>()
            .field("height", &CharacterController::height)
            .field("radius", &CharacterController::radius)
            .field("slopeLimit", &CharacterController::slopeLimit)
            .field("stepOffset", &CharacterController::stepOffset)
            .field("skinWidth", &CharacterController::skinWidth)
            .field("minMoveDistance", &CharacterController::minMoveDistance);
        Register<Rigidbody>("Rigidbody")
            .base<Component>()
            .field("mass", &Rigidbody::mass)
            .field("drag", &Rigidbody::drag)
            .field("angularDrag", &Rigidbody::angularDrag)
            .field("useGravity", &Rigidbody::useGravity)
            .field("isKinematic", &Rigidbody::isKinematic);
        return true;
    }();
    (void)done;
}

ORVA_REGISTER {
    RegisterPhysicsTypes();
}

}  // namespace orva::engine
