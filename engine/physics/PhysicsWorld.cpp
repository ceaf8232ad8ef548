// PhysicsWorld.cpp -- keeping Bullet in step with the objects and the fixed step. Contacts, queries
// and the character controller have files of their own.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/detail/Queries.h"

namespace orva::engine {

using detail::Finite;
using detail::FromBt;
using detail::PhysicsImpl;
using detail::Proxy;
using detail::ProxyOf;
using detail::ShapeKey;
using detail::ToBt;

namespace {

float MaxAbs(Vector3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// Snapshot of the values that MakeShape and LocalOffset take from a collider. NeedsRebuild
// compares it with the stored one, so a new shape field has to be added here too or changes to it
// go unnoticed. Slots 0 to 2 hold the centre, 3 to 5 the shape's own sizes and 7 to 9 the scale.
ShapeKey KeyOf(const Collider* c, Vector3 scale) {
    ShapeKey k;
    k.kind = static_cast<uint8_t>(c->kind());
    k.trigger = c->isTrigger ? 1 : 0;
    float* v = k.values;
    v[0] = c->center.x, v[1] = c->center.y, v[2] = c->center.z;
    v[7] = scale.x, v[8] = scale.y, v[9] = scale.z;
    switch (c->kind()) {
        case ColliderKind::Box: {
            auto* b = static_cast<const BoxCollider*>(c);
            v[3] = b->size.x, v[4] = b->size.y, v[5] = b->size.z;
            break;
        }
        case ColliderKind::Sphere:
            v[3] = static_cast<const SphereCollider*>(c)->radius;
            break;
        case ColliderKind::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            v[3] = cap->radius, v[4] = cap->height;
            k.direction = cap->direction;
            break;
        }
        case ColliderKind::Mesh:
            // Vertices are not compared one by one. An edit that keeps both counts is noticed only
            // through the version that MarkMeshChanged raises.
            k.meshVersion = static_cast<const MeshCollider*>(c)->meshVersion();
            v[3] = static_cast<float>(static_cast<const MeshCollider*>(c)->vertices.size());
            v[4] = static_cast<float>(static_cast<const MeshCollider*>(c)->triangles.size());
            break;
        case ColliderKind::Controller: {
            auto* cc = static_cast<const CharacterController*>(c);
            v[3] = cc->radius, v[4] = cc->height;
            // Build makes a controller proxy whatever isTrigger says, so neither that flag nor the
            // scale may cause a rebuild.
            k.trigger = 0;
            v[7] = v[8] = v[9] = 1;  // controllers ignore scale
            break;
        }
    }
    return k;
}

// Builds the Bullet shape of one collider; nullptr (logged) when it cannot have one.
std::unique_ptr<btCollisionShape> MakeShape(const Collider* c, Vector3 scale, bool movingBody, Proxy& p,
                                            Logger& log) {
    switch (c->kind()) {
        case ColliderKind::Box: {
            auto* b = static_cast<const BoxCollider*>(c);
            Vector3 half = Vector3::Scale(b->size, scale) * 0.5f;
            // A negative scale mirrors the object, but half extents have to stay positive.
            half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
            auto shape = std::make_unique<btBoxShape>(ToBt(half));
            // The margin sits inside the box; keep it smaller than thin boxes.
            float smallest = std::min({half.x, half.y, half.z});
            // Half extents of 0.5 keep the 0.04 margin, while a plate with a smallest half extent
            // of 0.02 gets 0.01.
            shape->setMargin(std::min(0.04f, std::max(0.0f, smallest * 0.5f)));
            return shape;
        }
        case ColliderKind::Sphere:
            return std::make_unique<btSphereShape>(static_cast<const SphereCollider*>(c)->radius *
                                                   MaxAbs(scale));
        case ColliderKind::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            // A direction outside 0 to 2 is clamped to the nearest axis. The height follows the
            // scale of that axis, the radius the larger scale of the other two.
            int axis = std::clamp(cap->direction, 0, 2);
            float along = std::fabs(axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z);
            float across = axis == 0   ? std::max(std::fabs(scale.y), std::fabs(scale.z))
                           : axis == 1 ? std::max(std::fabs(scale.x), std::fabs(scale.z))
                                       : std::max(std::fabs(scale.x), std::fabs(scale.y));
            float r = cap->radius * across;
            // The collider's height is end to end, Bullet's leaves out the round caps: height 2
            // with radius 0.5 gives 1. A height below the diameter gives 0, which is a sphere.
            float h = std::max(0.0f, cap->height * along - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
        case ColliderKind::Controller: {
            auto* cc = static_cast<const CharacterController*>(c);
            // The radius is kept at 0.01 or more, and a height shorter than the diameter again
            // ends up as a sphere.
            float r = std::max(0.01f, cc->radius);
            return std::make_unique<btCapsuleShape>(r, std::max(0.0f, cc->height - 2 * r));
        }
        case ColliderKind::Mesh: {
            auto* m = static_cast<const MeshCollider*>(c);
            // Integer division drops a trailing incomplete triangle: 7 indices make 2 triangles,
            // and the copy below takes 6 indices.
            size_t triCount = m->triangles.size() / 3;
            // Bullet reads vertices through these indices without checking them, so one bad index
            // rejects the whole mesh.
            for (int i : m->triangles) {
                if (i < 0 || static_cast<size_t>(i) >= m->vertices.size()) {
                    log.Error("MeshCollider has a triangle index out of range: " + c->name());
                    return nullptr;
                }
            }
            if (triCount == 0 || m->vertices.empty()) {
                log.Warning("MeshCollider without triangles: " + c->name());
                return nullptr;
            }
            if (movingBody) {
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounding box update, which would otherwise run for
                // each point; recalcLocalAabb does it once at the end.
                for (Vector3 v : m->vertices) hull->addPoint(ToBt(Vector3::Scale(v, scale)), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                return hull;
            }
            // The Bullet vertex array stores pointers, not copies. The scaled vertices and the
            // indices therefore live in the proxy and must stay unchanged for as long as the shape
            // exists.
            p.meshVertices.clear();
            for (Vector3 v : m->vertices) {
                Vector3 s = Vector3::Scale(v, scale);
                p.meshVertices.insert(p.meshVertices.end(), {s.x, s.y, s.z});
            }
            p.meshIndices.assign(m->triangles.begin(),
                                 m->triangles.begin() + static_cast<long>(triCount * 3));
            p.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(triCount), p.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
                static_cast<int>(m->vertices.size()), p.meshVertices.data(),
                3 * static_cast<int>(sizeof(float)));
            return std::make_unique<btBvhTriangleMeshShape>(p.meshArray.get(), true);
        }
    }
    return nullptr;
}

// Must agree with the scale handling in KeyOf and MakeShape: a controller's centre is used
// unscaled.
Vector3 LocalOffset(const Collider* c, Vector3 scale) {
    return c->kind() == ColliderKind::Controller ? c->center : Vector3::Scale(c->center, scale);
}

// Carries no scale, because the shapes and offsets already have it worked in.
btTransform PoseOf(const Transform* t) {
    return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

// Decides which pairs Bullet looks at: the project's layer matrix, and only pairs that can produce
// news (static level geometry never tests against itself).
struct PairFilter : btOverlapFilterCallback {
    // Both pointers are borrowed from the PhysicsWorld that installs the filter.
    const PhysicsSettings* settings = nullptr;
    const PhysicsImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Proxy* a = ProxyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const Proxy* b = ProxyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        // Parts of one object never meet, for instance a trigger and the solid body it rides on.
        if (a->owner == b->owner) return false;
        if (!settings->LayersCollide(a->layer, b->layer)) return false;
        if (impl->Ignored(*a, *b)) return false;
        bool triggers = a->kind == Proxy::Kind::Trigger || b->kind == Proxy::Kind::Trigger;
        // A trigger pair needs one side that is moving(), a solid pair one that is dynamic(),
        // since pushing takes a body that can be pushed.
        if (triggers) return a->moving() || b->moving();
        return a->dynamic() || b->dynamic();
    }
};

}  // namespace

// ---------------------------------------------------------------- creation

PhysicsWorld& PhysicsWorld::Of(World& w) {
    // The world itself stores the slot, so there is one PhysicsWorld per World, and its settings
    // are copied from Project() on this first call.
    auto& slot = w.Static<std::unique_ptr<PhysicsWorld>>();
    if (!slot) slot = std::make_unique<PhysicsWorld>(w);
    return *slot;
}

PhysicsWorld& PhysicsWorld::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("PhysicsWorld::Current");
    return Of(*w);
}

// Unlike Of, this never builds a PhysicsWorld, which suits callers that are being disabled or
// destroyed.
PhysicsWorld* PhysicsWorld::Existing(const Component& c) {
    auto* slot = c.world().FindStatic<std::unique_ptr<PhysicsWorld>>();
    return slot ? slot->get() : nullptr;
}

PhysicsWorld::PhysicsWorld(World& w)
    : world_(w), settings_(PhysicsSettings::Project()), impl_(std::make_unique<PhysicsImpl>()) {
    auto filter = std::make_unique<PairFilter>();
    filter->settings = &settings_;
    filter->impl = impl_.get();
    // Bullet keeps a bare pointer to the filter, so impl_ takes ownership of it on the next line.
    impl_->world.getPairCache()->setOverlapFilterCallback(filter.get());
    impl_->filter = std::move(filter);
    impl_->world.setGravity(ToBt(settings_.gravity));
    // The order matters: objects are synced so that Bullet starts from current poses, velocities
    // are saved before the solver changes them, and poses are written back before contacts are
    // collected.
    stepSystem_ = w.AddSystem(Phase::PhysicsStep, [this](World& wo) {
        SyncTransforms();
        impl_->world.setGravity(ToBt(settings_.gravity));
        RememberVelocities();
        // With 0 substeps Bullet advances by exactly the time given, without splitting it or
        // carrying a remainder over.
        impl_->world.stepSimulation(wo.time().fixedDeltaTime(), 0);
        WriteBack();
        CollectContacts();
    });
    // Delivery is a system in its own phase, so callbacks run outside the step itself and may
    // change objects.
    contactSystem_ = w.AddSystem(Phase::PhysicsContacts, [this](World&) { DeliverContacts(); });
}

PhysicsWorld::~PhysicsWorld() {
    // Both systems capture this, so they go before anything they use.
    world_.RemoveSystem(stepSystem_);
    world_.RemoveSystem(contactSystem_);
    for (auto& [go, proxies] : impl_->objects) {
        // Takes the objects out of Bullet and clears the components' proxy_ pointers before
        // clear() frees the proxies.
        for (auto& p : proxies) RemoveProxy(*p);
    }
    impl_->objects.clear();
}

size_t PhysicsWorld::colliderCount() {
    // Pending changes are built first so that the count is current. A body counts its parts: two
    // solid colliders add 2, a body without any adds 0.
    FlushDirty();
    size_t n = 0;
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) n += p->kind == Proxy::Kind::Body ? p->parts.size() : 1;
    }
    return n;
}

// ---------------------------------------------------------------- keeping in step

void PhysicsWorld::MarkDirty(GameObject* go) {
    // A handle is queued because the object may be destroyed before the flush. Queuing the same
    // object twice does no harm.
    if (go) impl_->dirty.emplace_back(go);
}

void PhysicsWorld::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    if (!IsAlive(a) || !IsAlive(b) || a == b) return;
    auto key = PhysicsImpl::Key(a->instanceId(), b->instanceId());
    // insert and erase tell whether the set really changed, so repeating a call causes no rebuild.
    bool changed = ignore ? impl_->ignoredPairs.insert(key).second : impl_->ignoredPairs.erase(key) > 0;
    // Rebuilding both objects drops or re-creates their broadphase pairs under the new rule.
    if (changed) {
        MarkDirty(a->gameObject());
        MarkDirty(b->gameObject());
    }
}

bool PhysicsWorld::GetIgnoreCollision(const Collider* a, const Collider* b) const {
    return impl_->Ignored(a, b);
}

// Cuts the links between a collider and its proxy but leaves the proxy and its Bullet object in
// place until the next flush.
void PhysicsWorld::Forget(Collider* c) {
    uint64_t id = c->instanceId();
    for (auto it = impl_->ignoredPairs.begin(); it != impl_->ignoredPairs.end();) {
        it = it->first == id || it->second == id ? impl_->ignoredPairs.erase(it) : std::next(it);
    }
    Proxy* p = c->proxy_;
    if (!p) return;
    if (p->collider == c) p->collider = nullptr;
    // Shortening parts but not keys makes the sizes differ, which NeedsRebuild also takes as a
    // reason to rebuild.
    std::replace(p->parts.begin(), p->parts.end(), c, static_cast<Collider*>(nullptr));
    p->parts.erase(std::remove(p->parts.begin(), p->parts.end(), nullptr), p->parts.end());
    c->proxy_ = nullptr;
    MarkDirty(c->gameObject());
}

void PhysicsWorld::Forget(Rigidbody* rb) {
    Proxy* p = rb->proxy_;
    if (!p) return;
    if (btRigidBody* body = p->rigid()) {
        // The simulated velocities go back into the component, where BuildBody picks them up if a
        // new body is made for it.
        rb->velocity_ = FromBt(body->getLinearVelocity());
        rb->angularVelocity_ = FromBt(body->getAngularVelocity());
    }
    p->body = nullptr;
    rb->proxy_ = nullptr;
    MarkDirty(rb->gameObject());
}

// Undoes the links made by Build and BuildBody but frees nothing; the caller erases the proxy
// afterwards. Saving the velocities lets a body keep moving through a rebuild, for instance after
// a layer change.
void PhysicsWorld::RemoveProxy(Proxy& p) {
    if (btRigidBody* body = p.rigid()) {
        if (p.body) {
            p.body->velocity_ = FromBt(body->getLinearVelocity());
            p.body->angularVelocity_ = FromBt(body->getAngularVelocity());
            p.body->proxy_ = nullptr;
        }
        impl_->world.removeRigidBody(body);
    } else if (p.object) {
        impl_->world.removeCollisionObject(p.object.get());
    }
    if (p.collider) p.collider->proxy_ = nullptr;
    // Forget erases destroyed colliders from parts, so there are no null entries to test for.
    for (Collider* c : p.parts) c->proxy_ = nullptr;
}

void PhysicsWorld::FlushDirty() {
    if (impl_->dirty.empty()) return;
    std::vector<Handle<GameObject>> dirty;
    // Swapped out so that marks added during the work go to a fresh list for the next flush.
    dirty.swap(impl_->dirty);
    // Tear down first, then build: an address may now belong to a new object.
    for (auto& h : dirty) {
        for (auto it = impl_->objects.begin(); it != impl_->objects.end();) {
            // A dead handle no longer tells which entry it meant, so entries of destroyed objects
            // are found through their proxy's own handle. The list can be empty when no shape
            // could be built, hence the test before front().
            bool stale = !it->second.empty() && !it->second.front()->ownerHandle;
            if (it->first == h.get() || stale) {
                for (auto& p : it->second) RemoveProxy(*p);
                it = impl_->objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& h : dirty) {
        GameObject* go = h.get();
        // The count test builds an object once even if it was queued several times.
        if (go && !impl_->objects.count(go)) Build(go);
    }
}

// Makes one body proxy for the first enabled Rigidbody, which takes in the solid colliders, plus a
// proxy for each remaining collider. The caller must have removed any earlier entry for the
// object.
void PhysicsWorld::Build(GameObject* go) {
    std::vector<Collider*> colliders;
    Rigidbody* rb = nullptr;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (!c || c->destroyed() || !c->isActiveAndEnabled()) continue;
        if (auto* col = dynamic_cast<Collider*>(c)) colliders.push_back(col);
        if (auto* body = dynamic_cast<Rigidbody*>(c); body && !rb) rb = body;
    }
    // An object with nothing to simulate gets no entry in objects.
    if (colliders.empty() && !rb) return;
    auto& proxies = impl_->objects[go];
    Vector3 scale = go->transform()->lossyScale();
    auto base = [&](Proxy::Kind kind) {
        auto p = std::make_unique<Proxy>();
        p->kind = kind;
        p->owner = go;
        p->ownerHandle = go;
        p->layer = go->layer();
        p->onBody = rb != nullptr;
        return p;
    };
    if (rb) proxies.push_back(BuildBody(base(Proxy::Kind::Body), rb, colliders, scale));
    for (Collider* c : colliders) {
        // Solid colliders are already part of the body; triggers and controllers keep an object of
        // their own.
        if (rb && !c->isTrigger && c->kind() != ColliderKind::Controller) continue;
        Proxy::Kind kind = c->kind() == ColliderKind::Controller ? Proxy::Kind::Controller
                           : c->isTrigger                        ? Proxy::Kind::Trigger
                                                                 : Proxy::Kind::Static;
        auto p = base(kind);
        p->collider = c;
        p->keys.push_back(KeyOf(c, scale));
        p->shape = MakeShape(c, scale, false, *p, world_.log());
        // The unfinished proxy is dropped and the collider's proxy_ stays unset, so bounds()
        // returns an empty box for it.
        if (!p->shape) continue;
        p->offset = btTransform(btQuaternion::getIdentity(), ToBt(LocalOffset(c, scale)));
        p->object = std::make_unique<btCollisionObject>();
        p->object->setCollisionShape(p->shape.get());
        // ProxyOf needs this to get from a Bullet object back to its proxy.
        p->object->setUserPointer(p.get());
        int flags = 0;
        if (kind == Proxy::Kind::Static) flags = btCollisionObject::CF_STATIC_OBJECT;
        // A trigger is detected but pushes nothing, and it counts as kinematic because its
        // transform moves it.
        if (kind == Proxy::Kind::Trigger)
            flags = btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT;
        if (kind == Proxy::Kind::Controller) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        p->object->setCollisionFlags(flags);
        p->object->setFriction(0.6f);
        // Bullet skips pairs in which both sides sleep, so objects moved from outside are kept
        // awake.
        if (kind != Proxy::Kind::Static) p->object->setActivationState(DISABLE_DEACTIVATION);
        // Placed before being added so that it enters the broadphase at its real position.
        Place(*p);
        impl_->world.addCollisionObject(p->object.get());
        c->proxy_ = p.get();
        proxies.push_back(std::move(p));
    }
}

static btVector3 InertiaOf(Proxy& p, float mass) {
    // Equal to a solid ball of radius 0.5, 0.4 * 0.5 * 0.5 = 0.1 per unit of mass. With no parts
    // there is no shape to work it out from.
    btVector3 inertia(mass * 0.1f, mass * 0.1f, mass * 0.1f);  // a body without colliders
    if (!p.parts.empty()) p.shape->calculateLocalInertia(mass, inertia);
    return inertia;
}

std::unique_ptr<Proxy> PhysicsWorld::BuildBody(std::unique_ptr<Proxy> p, Rigidbody* rb,
                                               const std::vector<Collider*>& colliders, Vector3 scale) {
    p->body = rb;
    std::vector<btTransform> offsets;
    for (Collider* c : colliders) {
        if (c->isTrigger || c->kind() == ColliderKind::Controller) continue;
        auto shape = MakeShape(c, scale, true, *p, world_.log());
        // A collider without a shape is left out of offsets, childShapes, parts and keys alike, so
        // one index means the same collider in all four.
        if (!shape) continue;
        offsets.emplace_back(btQuaternion::getIdentity(), ToBt(LocalOffset(c, scale)));
        p->childShapes.push_back(std::move(shape));
        p->parts.push_back(c);
        p->keys.push_back(KeyOf(c, scale));
        c->proxy_ = p.get();
    }
    // One collider is the body's own shape, placed by its offset (Bullet's swept tests only work on
    // a convex body shape); several make a compound around the object's origin.
    if (p->childShapes.size() == 1) {
        p->shape = std::move(p->childShapes.front());
        p->childShapes.clear();
        // The body's origin now sits at the collider's centre, not the object's; Place applies
        // this offset and WriteBack takes it off again.
        p->offset = offsets.front();
    } else {
        // A body without usable colliders also comes here and gets an empty compound.
        auto compound = std::make_unique<btCompoundShape>();
        for (size_t i = 0; i < p->childShapes.size(); ++i)
            compound->addChildShape(offsets[i], p->childShapes[i].get());
        p->shape = std::move(compound);
    }
    p->kinematic = rb->isKinematic;
    p->mass = rb->mass;
    // Bullet treats mass 0 as immovable. That is right for a kinematic body, while any other is
    // held at 0.0001 or more so that it stays dynamic.
    float mass = p->kinematic ? 0 : std::max(rb->mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) inertia = InertiaOf(*p, mass);
    // No motion state is passed: poses go in through setWorldTransform and come out in WriteBack.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, p->shape.get(), inertia);
    // Friction as a default surface would have, and some rolling loss so balls come to rest.
    info.m_friction = 0.6f;
    info.m_rollingFriction = 0.03f;
    info.m_spinningFriction = 0.03f;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(p.get());
    body->setWorldTransform(PoseOf(rb->transform()) * p->offset);
    p->poseVersion = rb->transform()->changeVersion();
    if (p->kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    } else if (p->shape->isConvex()) {
        // Swept tests for bodies that move more than half their size in a step: a thrown grenade
        // must not pass through a wall between two steps.
        btVector3 lo, hi;
        p->shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 size = hi - lo;
        float smallest = std::min({size.x(), size.y(), size.z()});
        // A ball of radius 0.1 is 0.2 across, so sweeping starts above 0.1 units per step and uses
        // a sphere of radius 0.08.
        body->setCcdMotionThreshold(smallest * 0.5f);
        body->setCcdSweptSphereRadius(smallest * 0.4f);
    }
    p->object = std::move(body);
    impl_->world.addRigidBody(p->rigid());
    // Has to follow addRigidBody, which gives the body the world's gravity and would overwrite the
    // setting of a body that uses none.
    ApplyBodySettings(*p, true);
    btRigidBody* b = p->rigid();
    if (!p->kinematic) {
        // Carries on with the velocities that RemoveProxy or Forget saved in the component.
        b->setLinearVelocity(ToBt(rb->velocity_));
        b->setAngularVelocity(ToBt(rb->angularVelocity_));
        if (rb->pendingForce_.sqrMagnitude() > 0) b->applyCentralForce(ToBt(rb->pendingForce_));
        if (rb->pendingTorque_.sqrMagnitude() > 0) b->applyTorque(ToBt(rb->pendingTorque_));
    }
    // Cleared for kinematic bodies too, so a stored force is applied once at most and does not
    // turn up in a later rebuild.
    rb->pendingForce_ = rb->pendingTorque_ = Vector3::zero();
    rb->proxy_ = p.get();
    return p;
}

// Sends changed Rigidbody fields to Bullet without a rebuild. SyncTransforms calls it for each
// body on every sync, so unchanged values are skipped unless force is set.
void PhysicsWorld::ApplyBodySettings(Proxy& p, bool force) {
    Rigidbody* rb = p.body;
    btRigidBody* b = p.rigid();
    if (!rb || !b || p.kinematic) return;
    if (force || rb->mass != p.mass) {
        // The raw mass is remembered and the clamped one is used, so a mass of 0 does not look
        // changed on every sync.
        p.mass = rb->mass;
        float mass = std::max(rb->mass, 1e-4f);
        b->setMassProps(mass, InertiaOf(p, mass));
        b->updateInertiaTensor();
    }
    // Drag 1 gives 1 - e^-1, about 0.63, so roughly 37 % of the speed is left after a second.
    // Negative drag counts as 0.
    if (force || rb->drag != p.drag || rb->angularDrag != p.angularDrag) {
        p.drag = rb->drag;
        p.angularDrag = rb->angularDrag;
        // Per-second speed factor e^-drag, as Bullet's damping fraction.
        b->setDamping(1 - std::exp(-std::max(0.0f, rb->drag)),
                      1 - std::exp(-std::max(0.0f, rb->angularDrag)));
    }
    if (force || rb->useGravity != p.useGravity) {
        p.useGravity = rb->useGravity;
        int flags = b->getFlags();
        // The flag stops the setGravity call made before each step from giving this body the
        // world's gravity again.
        b->setFlags(rb->useGravity ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(rb->useGravity ? ToBt(settings_.gravity) : btVector3(0, 0, 0));
        // A sleeping body would not notice that gravity was switched on.
        b->activate(true);
    }
}

void PhysicsWorld::Place(Proxy& p) {
    const Transform* t = p.owner->transform();
    Quaternion q = t->rotation();
    if (!Finite(t->position()) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
        !std::isfinite(q.w)) {
        // Keep the last good pose: a broken one would poison the broadphase for everyone.
        if (!p.badPose) world_.log().Error("physics ignores a non-finite pose of " + p.owner->name());
        p.badPose = true;
        // The version is stored for a bad pose too, so it is not tried again until the transform
        // changes. badPose limits the error to one until a good pose arrives.
        p.poseVersion = t->changeVersion();
        return;
    }
    p.badPose = false;
    btTransform pose = PoseOf(t);
    if (p.kind == Proxy::Kind::Controller) {
        // The object's rotation swings the centre around its origin, but the capsule itself stays
        // upright.
        pose = btTransform(btQuaternion::getIdentity(),
                           ToBt(t->position() + t->rotation() * p.collider->center));
    } else {
        pose = pose * p.offset;
    }
    p.object->setWorldTransform(pose);
    if (btRigidBody* b = p.rigid()) {
        b->setInterpolationWorldTransform(pose);
        // Wakes a body that was asleep, so that one moved into the air starts to fall. Its
        // velocity is not touched.
        b->activate(true);
    }
    // Updates the broadphase at once so that queries before the next step find the new place.
    // During Build there is no handle yet, and adding the object does this.
    if (p.object->getBroadphaseHandle()) impl_->world.updateSingleAabb(p.object.get());
    p.poseVersion = t->changeVersion();
}

bool PhysicsWorld::NeedsRebuild(const Proxy& p) const {
    // Must come first: if the handle is dead, owner points to a destroyed object and may not be
    // read.
    if (!p.ownerHandle) return true;
    if (p.owner->layer() != p.layer) return true;
    Vector3 scale = p.owner->transform()->lossyScale();
    if (p.kind == Proxy::Kind::Body) {
        if (!p.body || p.body->isKinematic != p.kinematic) return true;
        // The sizes differ after Forget removed a part; testing them first also keeps the index
        // into keys within range.
        if (p.parts.size() != p.keys.size()) return true;
        for (size_t i = 0; i < p.parts.size(); ++i) {
            if (!(KeyOf(p.parts[i], scale) == p.keys[i])) return true;
        }
        return false;
    }
    return !p.collider || !(KeyOf(p.collider, scale) == p.keys.front());
}

// Brings Bullet up to date with the objects. Layer, shape, scale and kinematic changes need a
// rebuild, whereas body settings and poses are changed in place.
void PhysicsWorld::SyncTransforms() {
    FlushDirty();
    std::vector<GameObject*> rebuild;
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            if (NeedsRebuild(*p)) {
                // Only noted here, because a flush erases from and inserts into the map being
                // walked. One changed proxy rebuilds the whole object, so the rest need no look.
                rebuild.push_back(go);
                break;
            }
            if (p->kind == Proxy::Kind::Body) ApplyBodySettings(*p, false);
            if (p->owner->transform()->changeVersion() != p->poseVersion) Place(*p);
        }
    }
    for (GameObject* go : rebuild) MarkDirty(go);
    FlushDirty();
    impl_->syncedFrame = world_.time().frameCount();
    impl_->syncedFixedTime = world_.time().fixedTime();
}

// Run before the queries. Several of them in the same frame and fixed step share one sync unless
// something was marked dirty in between.
void PhysicsWorld::SyncIfStale() {
    const Time& t = world_.time();
    if (!impl_->dirty.empty() || impl_->syncedFrame != t.frameCount() ||
        impl_->syncedFixedTime != t.fixedTime())
        SyncTransforms();
}

void PhysicsWorld::WriteBack() {
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            btRigidBody* b = p->rigid();
            // Kinematic bodies are driven by their transform, and a sleeping body has not moved,
            // so neither is written.
            if (!b || p->kinematic || !p->body || !b->isActive()) continue;
            // Reverses the placement, where body pose = object pose * offset. Unrotated, a body at
            // y = 5 with an offset of y = 1 puts the object at y = 4.
            btTransform pose = b->getWorldTransform() * p->offset.inverse();
            Transform* t = go->transform();
            t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
            // Stores the version that this write produced; otherwise the next sync would take it
            // for an outside move, place the body again and keep waking it.
            p->poseVersion = t->changeVersion();
        }
    }
    // Triggers riding on a body follow it now, so contacts see them where the body is.
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            if (p->kind != Proxy::Kind::Body && go->transform()->changeVersion() != p->poseVersion) Place(*p);
        }
    }
}

// Saved for CollectContacts, which reports how fast two colliders met, before the step slowed or
// bounced them.
void PhysicsWorld::RememberVelocities() {
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            if (btRigidBody* b = p->rigid()) p->velocityBeforeStep = b->getLinearVelocity();
        }
    }
}

// The same sequence as the step system, with contacts delivered straight away instead of in the
// later phase.
void PhysicsWorld::Step(float dtSeconds) {
    SyncTransforms();
    impl_->world.setGravity(ToBt(settings_.gravity));
    RememberVelocities();
    impl_->world.stepSimulation(dtSeconds, 0);
    WriteBack();
    CollectContacts();
    DeliverContacts();
}

}  // namespace orva::engine
