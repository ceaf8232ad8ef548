// Collider.cpp -- colliders join and leave their world's physics with their component; hit and contact results.
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletWorld.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

Collider::~Collider() {
    if (PhysicsWorld* pw = proxy_ ? PhysicsWorld::Existing(*this) : nullptr) pw->Forget(this);
}

void Collider::OnEnable() {
    PhysicsWorld::Of(world()).MarkDirty(gameObject());
}

void Collider::OnDisable() {
    if (PhysicsWorld* pw = PhysicsWorld::Existing(*this)) pw->MarkDirty(gameObject());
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
