// Collider.cpp -- colliders join and leave their world's physics with their component; hit and contact
// results.
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletWorld.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

// A collider with no proxy_ was never built into physics or has already been detached, so nothing
// is looked up for it. Otherwise Forget clears the proxy's raw pointers to this collider before
// its memory goes.
Collider::~Collider() {
    if (PhysicsWorld* pw = proxy_ ? PhysicsWorld::Existing(*this) : nullptr) pw->Forget(this);
}

// Queues the object instead of building here, so enabling several colliders on one object before
// the next flush costs one build. Of creates the physics world on first use.
void Collider::OnEnable() {
    PhysicsWorld::Of(world()).MarkDirty(gameObject());
}

// The rebuild skips components that are not active and enabled, which is what takes this collider
// out. Existing is used so that disabling never creates a physics world.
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
    // BuildBody appends to parts and to the child shapes together, so part i is compound child i.
    // A body with a single collider has no compound and takes the path at the end, where the pose
    // already contains the collider's offset.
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
    // Looked up when called, so a body enabled or disabled since the cast changes the answer.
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

void Collider::Bind() {
    reflect::Register<Collider>("Collider")
        .base<Component>()
        .field("center", &Collider::center)
        .field("isTrigger", &Collider::isTrigger);
}

}  // namespace orva::engine
