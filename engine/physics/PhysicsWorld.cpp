// PhysicsWorld.cpp -- keeping Bullet in step with the objects, the fixed step, casts and contacts.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/BulletWorld.h"

namespace orva::engine {

using detail::FromBt;
using detail::PhysicsImpl;
using detail::Proxy;
using detail::ProxyOf;
using detail::ShapeKey;
using detail::ToBt;

namespace {

// Casts longer than this are cut: Bullet's float precision is gone well before.
constexpr float kMaxCastDistance = 10000;
// Manifold points closer than this count as touching.
constexpr float kTouchDistance = 0.005f;

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float MaxAbs(Vector3 v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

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
            k.meshVersion = static_cast<const MeshCollider*>(c)->meshVersion();
            v[3] = static_cast<float>(static_cast<const MeshCollider*>(c)->vertices.size());
            v[4] = static_cast<float>(static_cast<const MeshCollider*>(c)->triangles.size());
            break;
        case ColliderKind::Controller: {
            auto* cc = static_cast<const CharacterController*>(c);
            v[3] = cc->radius, v[4] = cc->height;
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
            half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
            auto shape = std::make_unique<btBoxShape>(ToBt(half));
            // The margin sits inside the box; keep it smaller than thin boxes.
            float smallest = std::min({half.x, half.y, half.z});
            shape->setMargin(std::min(0.04f, std::max(0.0f, smallest * 0.5f)));
            return shape;
        }
        case ColliderKind::Sphere:
            return std::make_unique<btSphereShape>(static_cast<const SphereCollider*>(c)->radius *
                                                   MaxAbs(scale));
        case ColliderKind::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            int axis = std::clamp(cap->direction, 0, 2);
            float along = std::fabs(axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z);
            float across = axis == 0   ? std::max(std::fabs(scale.y), std::fabs(scale.z))
                           : axis == 1 ? std::max(std::fabs(scale.x), std::fabs(scale.z))
                                       : std::max(std::fabs(scale.x), std::fabs(scale.y));
            float r = cap->radius * across;
            float h = std::max(0.0f, cap->height * along - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
        case ColliderKind::Controller: {
            auto* cc = static_cast<const CharacterController*>(c);
            float r = std::max(0.01f, cc->radius);
            return std::make_unique<btCapsuleShape>(r, std::max(0.0f, cc->height - 2 * r));
        }
        case ColliderKind::Mesh: {
            auto* m = static_cast<const MeshCollider*>(c);
            size_t triCount = m->triangles.size() / 3;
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
                for (Vector3 v : m->vertices) hull->addPoint(ToBt(Vector3::Scale(v, scale)), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                return hull;
            }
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

Vector3 LocalOffset(const Collider* c, Vector3 scale) {
    return c->kind() == ColliderKind::Controller ? c->center : Vector3::Scale(c->center, scale);
}

btTransform PoseOf(const Transform* t) {
    return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

// Which proxies a query may see.
struct QueryFilter {
    uint32_t layerMask = LayerMask::All;
    bool hitTriggers = true;
    const Proxy* ignore = nullptr;
    const PhysicsImpl* pairs = nullptr;  // set for a controller's own sweeps: its ignored pairs count

    bool Accept(const btCollisionObject* o) const {
        const Proxy* p = ProxyOf(o);
        if (!p || p == ignore || !p->owner) return false;
        if (p->kind == Proxy::Kind::Body ? p->parts.empty() : !p->collider) return false;
        if (!LayerMask(layerMask).Contains(p->layer)) return false;
        if (pairs && ignore && pairs->Ignored(*p, ignore->collider)) return false;
        return hitTriggers || p->kind != Proxy::Kind::Trigger;
    }
    bool Accept(const btBroadphaseProxy* proxy) const {
        return Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
};

// Bullet reports some hit normals in the hit object's own space.
btVector3 WorldNormal(const btCollisionObject* object, const btVector3& normal, bool normalInWorldSpace) {
    return normalInWorldSpace ? normal : object->getWorldTransform().getBasis() * normal;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    QueryFilter filter;
    int childIndex = -1;
    ClosestRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct AllRays : btCollisionWorld::RayResultCallback {
    struct Hit {
        const btCollisionObject* object;
        int childIndex;
        float fraction;
        btVector3 normal;
    };
    QueryFilter filter;
    std::vector<Hit> hits;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        btVector3 n = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        hits.push_back({r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1,
                        r.m_hitFraction, n});
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;  // keep looking past this hit
    }
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    QueryFilter filter;
    btVector3 direction;
    int childIndex = -1;
    ClosestSweep(const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), direction((to - from).normalized()) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace);
        // Surfaces the shape leaves, and shapes it starts inside, do not stop it.
        if (n.dot(direction) > -1e-4f || r.m_hitFraction <= 0) return m_closestHitFraction;
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct Overlaps : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* self = nullptr;
    float maxDistance = 0;
    std::vector<std::pair<const btCollisionObject*, int>> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(proxy);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > maxDistance) return 0;
        bool selfFirst = w0->getCollisionObject() == self;
        found.emplace_back(selfFirst ? w1->getCollisionObject() : w0->getCollisionObject(),
                           selfFirst ? index1 : index0);
        return 0;
    }
};

// Depenetration contacts of one shape against the world. Anything closer than clearance counts: a
// sweep that starts touching a surface reports no hit, so the capsule must leave a little room first.
struct Penetrations : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* self = nullptr;
    float clearance = 0;
    btVector3 push{0, 0, 0};
    float deepest = 0;  // how far the worst contact is short of clearance
    explicit Penetrations(float clear) : clearance(clear) { m_closestDistanceThreshold = clear; }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(proxy);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float shortBy = clearance - cp.getDistance();
        if (shortBy <= 1e-5f) return 0;
        // The normal points from the second object towards the first.
        btVector3 n = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (shortBy > deepest) {
            deepest = shortBy;
            push = n * shortBy;
        }
        return 0;
    }
};

// Decides which pairs Bullet looks at: the project's layer matrix, and only pairs that can produce
// news (static level geometry never tests against itself).
struct PairFilter : btOverlapFilterCallback {
    const PhysicsSettings* settings = nullptr;
    const PhysicsImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Proxy* a = ProxyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const Proxy* b = ProxyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        if (a->owner == b->owner) return false;
        if (!settings->LayersCollide(a->layer, b->layer)) return false;
        if (impl->Ignored(*a, *b)) return false;
        bool triggers = a->kind == Proxy::Kind::Trigger || b->kind == Proxy::Kind::Trigger;
        if (triggers) return a->moving() || b->moving();
        return a->dynamic() || b->dynamic();
    }
};

}  // namespace

// ---------------------------------------------------------------- creation

PhysicsWorld& PhysicsWorld::Of(World& w) {
    auto& slot = w.Static<std::unique_ptr<PhysicsWorld>>();
    if (!slot) slot = std::make_unique<PhysicsWorld>(w);
    return *slot;
}

PhysicsWorld& PhysicsWorld::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("PhysicsWorld::Current");
    return Of(*w);
}

PhysicsWorld::PhysicsWorld(World& w)
    : world_(w), settings_(PhysicsSettings::Project()), impl_(std::make_unique<PhysicsImpl>()) {
    RegisterPhysicsTypes();
    auto filter = std::make_unique<PairFilter>();
    filter->settings = &settings_;
    filter->impl = impl_.get();
    impl_->world.getPairCache()->setOverlapFilterCallback(filter.get());
    impl_->filter = std::move(filter);
    impl_->world.setGravity(ToBt(settings_.gravity));
    stepSystem_ = w.AddSystem(Phase::PhysicsStep, [this](World& wo) {
        SyncTransforms();
        impl_->world.setGravity(ToBt(settings_.gravity));
        RememberVelocities();
        impl_->world.stepSimulation(wo.time().fixedDeltaTime(), 0);
        WriteBack();
        CollectContacts();
    });
    contactSystem_ = w.AddSystem(Phase::PhysicsContacts, [this](World&) { DeliverContacts(); });
}

PhysicsWorld::~PhysicsWorld() {
    world_.RemoveSystem(stepSystem_);
    world_.RemoveSystem(contactSystem_);
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) RemoveProxy(*p);
    }
    impl_->objects.clear();
}

size_t PhysicsWorld::colliderCount() {
    FlushDirty();
    size_t n = 0;
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) n += p->kind == Proxy::Kind::Body ? p->parts.size() : 1;
    }
    return n;
}

// ---------------------------------------------------------------- keeping in step

void PhysicsWorld::MarkDirty(GameObject* go) {
    if (go) impl_->dirty.emplace_back(go);
}

void PhysicsWorld::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    if (!IsAlive(a) || !IsAlive(b) || a == b) return;
    auto key = PhysicsImpl::Key(a->instanceId(), b->instanceId());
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

void PhysicsWorld::Forget(Collider* c) {
    uint64_t id = c->instanceId();
    for (auto it = impl_->ignoredPairs.begin(); it != impl_->ignoredPairs.end();) {
        it = it->first == id || it->second == id ? impl_->ignoredPairs.erase(it) : std::next(it);
    }
    Proxy* p = c->proxy_;
    if (!p) return;
    if (p->collider == c) p->collider = nullptr;
    std::replace(p->parts.begin(), p->parts.end(), c, static_cast<Collider*>(nullptr));
    p->parts.erase(std::remove(p->parts.begin(), p->parts.end(), nullptr), p->parts.end());
    c->proxy_ = nullptr;
    MarkDirty(c->gameObject());
}

void PhysicsWorld::Forget(Rigidbody* rb) {
    Proxy* p = rb->proxy_;
    if (!p) return;
    if (btRigidBody* body = p->rigid()) {
        rb->velocity_ = FromBt(body->getLinearVelocity());
        rb->angularVelocity_ = FromBt(body->getAngularVelocity());
    }
    p->body = nullptr;
    rb->proxy_ = nullptr;
    MarkDirty(rb->gameObject());
}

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
    for (Collider* c : p.parts) c->proxy_ = nullptr;
}

void PhysicsWorld::FlushDirty() {
    if (impl_->dirty.empty()) return;
    std::vector<Handle<GameObject>> dirty;
    dirty.swap(impl_->dirty);
    // Tear down first, then build: an address may now belong to a new object.
    for (auto& h : dirty) {
        for (auto it = impl_->objects.begin(); it != impl_->objects.end();) {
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
        if (go && !impl_->objects.count(go)) Build(go);
    }
}

void PhysicsWorld::Build(GameObject* go) {
    std::vector<Collider*> colliders;
    Rigidbody* rb = nullptr;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (!c || c->destroyed() || !c->isActiveAndEnabled()) continue;
        if (auto* col = dynamic_cast<Collider*>(c)) colliders.push_back(col);
        if (auto* body = dynamic_cast<Rigidbody*>(c); body && !rb) rb = body;
    }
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
        if (rb && !c->isTrigger && c->kind() != ColliderKind::Controller) continue;
        Proxy::Kind kind = c->kind() == ColliderKind::Controller ? Proxy::Kind::Controller
                           : c->isTrigger                        ? Proxy::Kind::Trigger
                                                                 : Proxy::Kind::Static;
        auto p = base(kind);
        p->collider = c;
        p->keys.push_back(KeyOf(c, scale));
        p->shape = MakeShape(c, scale, false, *p, world_.log());
        if (!p->shape) continue;
        p->offset = btTransform(btQuaternion::getIdentity(), ToBt(LocalOffset(c, scale)));
        p->object = std::make_unique<btCollisionObject>();
        p->object->setCollisionShape(p->shape.get());
        p->object->setUserPointer(p.get());
        int flags = 0;
        if (kind == Proxy::Kind::Static) flags = btCollisionObject::CF_STATIC_OBJECT;
        if (kind == Proxy::Kind::Trigger)
            flags = btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT;
        if (kind == Proxy::Kind::Controller) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        p->object->setCollisionFlags(flags);
        p->object->setFriction(0.6f);
        if (kind != Proxy::Kind::Static) p->object->setActivationState(DISABLE_DEACTIVATION);
        Place(*p);
        impl_->world.addCollisionObject(p->object.get());
        c->proxy_ = p.get();
        proxies.push_back(std::move(p));
    }
}

static btVector3 InertiaOf(Proxy& p, float mass) {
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
        p->offset = offsets.front();
    } else {
        auto compound = std::make_unique<btCompoundShape>();
        for (size_t i = 0; i < p->childShapes.size(); ++i)
            compound->addChildShape(offsets[i], p->childShapes[i].get());
        p->shape = std::move(compound);
    }
    p->kinematic = rb->isKinematic;
    p->mass = rb->mass;
    float mass = p->kinematic ? 0 : std::max(rb->mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) inertia = InertiaOf(*p, mass);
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
        body->setCcdMotionThreshold(smallest * 0.5f);
        body->setCcdSweptSphereRadius(smallest * 0.4f);
    }
    p->object = std::move(body);
    impl_->world.addRigidBody(p->rigid());
    ApplyBodySettings(*p, true);
    btRigidBody* b = p->rigid();
    if (!p->kinematic) {
        b->setLinearVelocity(ToBt(rb->velocity_));
        b->setAngularVelocity(ToBt(rb->angularVelocity_));
        if (rb->pendingForce_.sqrMagnitude() > 0) b->applyCentralForce(ToBt(rb->pendingForce_));
        if (rb->pendingTorque_.sqrMagnitude() > 0) b->applyTorque(ToBt(rb->pendingTorque_));
    }
    rb->pendingForce_ = rb->pendingTorque_ = Vector3::zero();
    rb->proxy_ = p.get();
    return p;
}

void PhysicsWorld::ApplyBodySettings(Proxy& p, bool force) {
    Rigidbody* rb = p.body;
    btRigidBody* b = p.rigid();
    if (!rb || !b || p.kinematic) return;
    if (force || rb->mass != p.mass) {
        p.mass = rb->mass;
        float mass = std::max(rb->mass, 1e-4f);
        b->setMassProps(mass, InertiaOf(p, mass));
        b->updateInertiaTensor();
    }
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
        b->setFlags(rb->useGravity ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(rb->useGravity ? ToBt(settings_.gravity) : btVector3(0, 0, 0));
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
        p.poseVersion = t->changeVersion();
        return;
    }
    p.badPose = false;
    btTransform pose = PoseOf(t);
    if (p.kind == Proxy::Kind::Controller) {
        pose = btTransform(btQuaternion::getIdentity(),
                           ToBt(t->position() + t->rotation() * p.collider->center));
    } else {
        pose = pose * p.offset;
    }
    p.object->setWorldTransform(pose);
    if (btRigidBody* b = p.rigid()) {
        b->setInterpolationWorldTransform(pose);
        b->activate(true);
    }
    if (p.object->getBroadphaseHandle()) impl_->world.updateSingleAabb(p.object.get());
    p.poseVersion = t->changeVersion();
}

bool PhysicsWorld::NeedsRebuild(const Proxy& p) const {
    if (!p.ownerHandle) return true;
    if (p.owner->layer() != p.layer) return true;
    Vector3 scale = p.owner->transform()->lossyScale();
    if (p.kind == Proxy::Kind::Body) {
        if (!p.body || p.body->isKinematic != p.kinematic) return true;
        if (p.parts.size() != p.keys.size()) return true;
        for (size_t i = 0; i < p.parts.size(); ++i) {
            if (!(KeyOf(p.parts[i], scale) == p.keys[i])) return true;
        }
        return false;
    }
    return !p.collider || !(KeyOf(p.collider, scale) == p.keys.front());
}

void PhysicsWorld::SyncTransforms() {
    FlushDirty();
    std::vector<GameObject*> rebuild;
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            if (NeedsRebuild(*p)) {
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
            if (!b || p->kinematic || !p->body || !b->isActive()) continue;
            btTransform pose = b->getWorldTransform() * p->offset.inverse();
            Transform* t = go->transform();
            t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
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

void PhysicsWorld::RememberVelocities() {
    for (auto& [go, proxies] : impl_->objects) {
        for (auto& p : proxies) {
            if (btRigidBody* b = p->rigid()) p->velocityBeforeStep = b->getLinearVelocity();
        }
    }
}

void PhysicsWorld::Step(float dtSeconds) {
    SyncTransforms();
    impl_->world.setGravity(ToBt(settings_.gravity));
    RememberVelocities();
    impl_->world.stepSimulation(dtSeconds, 0);
    WriteBack();
    CollectContacts();
    DeliverContacts();
}

// ---------------------------------------------------------------- contacts

void PhysicsWorld::CollectContacts() {
    std::vector<PhysicsImpl::Pair> now;
    struct Touch {
        std::vector<ContactPoint> contacts, contactsB;
        Vector3 relativeVelocity;
    };
    std::vector<Touch> touches;
    int n = impl_->dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(i);
        const Proxy* a = ProxyOf(m->getBody0());
        const Proxy* b = ProxyOf(m->getBody1());
        if (!a || !b) continue;
        int touching = -1;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            if (m->getContactPoint(k).getDistance() <= kTouchDistance) {
                touching = k;
                break;
            }
        }
        if (touching < 0) continue;
        const btManifoldPoint& first = m->getContactPoint(touching);
        Collider* ca = a->ColliderAt(first.m_index0);
        Collider* cb = b->ColliderAt(first.m_index1);
        if (!ca || !cb || ca == cb) continue;
        PhysicsImpl::Pair pair;
        pair.trigger = a->kind == Proxy::Kind::Trigger || b->kind == Proxy::Kind::Trigger;
        bool swap = ca->instanceId() > cb->instanceId();
        pair.a = swap ? cb->instanceId() : ca->instanceId();
        pair.b = swap ? ca->instanceId() : cb->instanceId();
        pair.ca = swap ? cb : ca;
        pair.cb = swap ? ca : cb;
        Touch touch;
        if (!pair.trigger) {
            // Seen from pair.ca: the normal points from cb towards ca.
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                if (pt.getDistance() > kTouchDistance) continue;
                btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
                // Each side hears where it touched the other one's surface.
                const btVector3& onA = pt.getPositionWorldOnA();
                const btVector3& onB = pt.getPositionWorldOnB();
                touch.contacts.push_back({FromBt(swap ? onA : onB), FromBt(normal), pt.getDistance()});
                touch.contactsB.push_back({FromBt(swap ? onB : onA), FromBt(-normal), pt.getDistance()});
            }
            auto velocityOf = [](const Proxy* p) {
                return p->dynamic() ? FromBt(p->velocityBeforeStep) : Vector3::zero();
            };
            Vector3 rel = velocityOf(a) - velocityOf(b);
            touch.relativeVelocity = swap ? -rel : rel;
        }
        now.push_back(pair);
        touches.push_back(std::move(touch));
    }
    // Sort with the touches alongside, and keep one entry per collider pair.
    std::vector<size_t> order(now.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return now[x] < now[y]; });
    std::vector<PhysicsImpl::Pair> pairs;
    std::vector<Touch> pairTouches;
    for (size_t i : order) {
        if (!pairs.empty() && !(pairs.back() < now[i])) {
            auto& t = pairTouches.back();
            t.contacts.insert(t.contacts.end(), touches[i].contacts.begin(), touches[i].contacts.end());
            t.contactsB.insert(t.contactsB.end(), touches[i].contactsB.begin(), touches[i].contactsB.end());
            continue;
        }
        pairs.push_back(now[i]);
        pairTouches.push_back(std::move(touches[i]));
    }
    // Compare with the last step: new pairs enter, kept pairs stay, missing pairs exit.
    auto& before = impl_->touching;
    size_t i = 0, j = 0;
    using Type = PhysicsImpl::Event::Type;
    while (i < before.size() || j < pairs.size()) {
        if (j == pairs.size() || (i < before.size() && before[i] < pairs[j])) {
            impl_->events.push_back({Type::Exit, before[i], {}, {}, {}});
            ++i;
        } else if (i == before.size() || pairs[j] < before[i]) {
            impl_->events.push_back({Type::Enter, pairs[j], pairTouches[j].contacts, pairTouches[j].contactsB,
                                     pairTouches[j].relativeVelocity});
            ++j;
        } else {
            impl_->events.push_back({Type::Stay, pairs[j], pairTouches[j].contacts, pairTouches[j].contactsB,
                                     pairTouches[j].relativeVelocity});
            ++i, ++j;
        }
    }
    before = std::move(pairs);
}

namespace {

template <class Fn>
void ToListeners(Collider* self, Fn&& fn) {
    GameObject* go = self->gameObject();
    Handle<GameObject> alive(go);
    for (size_t i = 0; i < go->componentCount() && alive; ++i) {
        Component* c = go->componentAt(i);
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* l = dynamic_cast<PhysicsListener*>(c)) fn(*l);
    }
}

Collision MakeCollision(Collider* other, const std::vector<ContactPoint>& contacts,
                        Vector3 relativeVelocity) {
    Collision c;
    c.collider = other;
    c.rigidbody = other->attachedRigidbody();
    c.relativeVelocity = relativeVelocity;
    c.contacts = contacts;
    return c;
}

}  // namespace

void PhysicsWorld::DeliverContacts() {
    std::vector<PhysicsImpl::Event> events;
    events.swap(impl_->events);
    using Type = PhysicsImpl::Event::Type;
    for (auto& e : events) {
        // A collider destroyed since (or by an earlier callback) hears nothing and is not reported.
        Collider* a = e.pair.ca.get();
        Collider* b = e.pair.cb.get();
        if (!a || !b) continue;
        if (e.pair.trigger) {
            auto call = [&](PhysicsListener& l, Collider* other) {
                if (e.type == Type::Enter)
                    l.OnTriggerEnter(other);
                else if (e.type == Type::Stay)
                    l.OnTriggerStay(other);
                else
                    l.OnTriggerExit(other);
            };
            ToListeners(a, [&](PhysicsListener& l) {
                if (e.pair.cb) call(l, b);
            });
            if (e.pair.ca && e.pair.cb)
                ToListeners(b, [&](PhysicsListener& l) {
                    if (e.pair.ca) call(l, a);
                });
            continue;
        }
        auto call = [&](PhysicsListener& l, const Collision& c) {
            if (e.type == Type::Enter)
                l.OnCollisionEnter(c);
            else if (e.type == Type::Stay)
                l.OnCollisionStay(c);
            else
                l.OnCollisionExit(c);
        };
        Collision forA = MakeCollision(b, e.contacts, e.relativeVelocity);
        ToListeners(a, [&](PhysicsListener& l) {
            if (e.pair.cb) call(l, forA);
        });
        if (!e.pair.ca || !e.pair.cb) continue;
        Collision forB = MakeCollision(a, e.contactsB, -e.relativeVelocity);
        ToListeners(b, [&](PhysicsListener& l) {
            if (e.pair.ca) call(l, forB);
        });
    }
}

// ---------------------------------------------------------------- queries

namespace {

bool HitTriggers(const PhysicsSettings& s, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::UseGlobal ? s.queriesHitTriggers
                                                   : q == QueryTriggerInteraction::Collide;
}

float CastLength(float maxDistance) {
    if (std::isnan(maxDistance)) return 0;
    return std::isfinite(maxDistance) ? std::min(maxDistance, kMaxCastDistance) : kMaxCastDistance;
}

}  // namespace

bool PhysicsWorld::CastInputOk(Vector3 origin, Vector3 direction) {
    if (Finite(origin) && Finite(direction)) return true;
    world_.log().Warning("physics query ignored: non-finite origin or direction");
    return false;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction triggers) {
    Vector3 dir = direction.normalized();
    float length = CastLength(maxDistance);
    if (!CastInputOk(origin, direction) || dir.sqrMagnitude() == 0 || !(length > 0)) return false;
    SyncIfStale();
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    ClosestRay cb(from, to);
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    Collider* c = ProxyOf(cb.m_collisionObject)->ColliderAt(cb.childIndex);
    if (!c) return false;
    if (hit)
        *hit = {FromBt(cb.m_hitPointWorld), FromBt(cb.m_hitNormalWorld), cb.m_closestHitFraction * length, c};
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 uint32_t layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.normalized();
    float length = CastLength(maxDistance);
    if (!CastInputOk(origin, direction) || dir.sqrMagnitude() == 0 || !(length > 0)) return out;
    SyncIfStale();
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    AllRays cb;
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    impl_->world.rayTest(from, to, cb);
    std::sort(cb.hits.begin(), cb.hits.end(), [](auto& x, auto& y) { return x.fraction < y.fraction; });
    for (auto& h : cb.hits) {
        Collider* c = ProxyOf(h.object)->ColliderAt(h.childIndex);
        if (!c) continue;
        // One hit per collider (a ray through a mesh crosses it twice).
        if (std::any_of(out.begin(), out.end(), [&](const RaycastHit& r) { return r.collider == c; }))
            continue;
        float d = h.fraction * length;
        out.push_back({origin + dir * d, FromBt(h.normal.normalized()), d, c});
    }
    return out;
}

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hit,
                              float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    Vector3 dir = direction.normalized();
    float length = CastLength(maxDistance);
    if (!CastInputOk(origin, direction) || dir.sqrMagnitude() == 0 || !(length > 0) || !(radius > 0) ||
        !std::isfinite(radius))
        return false;
    SyncIfStale();
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    ClosestSweep cb(from.getOrigin(), to.getOrigin());
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    impl_->world.convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.hasHit()) return false;
    Collider* c = ProxyOf(cb.m_hitCollisionObject)->ColliderAt(cb.childIndex);
    if (!c) return false;
    if (hit)
        *hit = {FromBt(cb.m_hitPointWorld), FromBt(cb.m_hitNormalWorld.normalized()),
                cb.m_closestHitFraction * length, c};
    return true;
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggerInteraction triggers) {
    Vector3 d = end - start;
    return Raycast(start, d, hit, d.magnitude(), layerMask, triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 position, float radius, uint32_t layerMask,
                                                   QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    if (!CastInputOk(position, Vector3::up()) || !(radius >= 0) || !std::isfinite(radius)) return out;
    SyncIfStale();
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
    Overlaps cb;
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    cb.self = &probe;
    impl_->world.contactTest(&probe, cb);
    for (auto& [object, index] : cb.found) {
        Collider* c = ProxyOf(object)->ColliderAt(index);
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------- character controller

namespace {

struct SweepResult {
    bool hit = false;
    float travel = 0;
    Vector3 normal, point;
    Collider* collider = nullptr;
};

}  // namespace

struct PhysicsWorld::ControllerMove {
    PhysicsWorld& pw;
    CharacterController& cc;
    Proxy& proxy;
    btConvexShape* shape;
    QueryFilter filter;
    float gap;
    float cosLimit;
    uint8_t flags = 0;
    std::vector<ControllerColliderHit> hits;

    SweepResult Sweep(Vector3 from, Vector3 dir, float distance) const {
        SweepResult r;
        r.travel = distance;
        if (distance <= 0) return r;
        btTransform a(btQuaternion::getIdentity(), ToBt(from));
        btTransform b(btQuaternion::getIdentity(), ToBt(from + dir * (distance + gap)));
        ClosestSweep cb(a.getOrigin(), b.getOrigin());
        cb.filter = filter;
        pw.impl_->world.convexSweepTest(shape, a, b, cb, 0);
        if (!cb.hasHit()) return r;
        r.hit = true;
        r.travel = std::max(0.0f, cb.m_closestHitFraction * (distance + gap) - gap);
        r.normal = FromBt(cb.m_hitNormalWorld.normalized());
        r.point = FromBt(cb.m_hitPointWorld);
        r.collider = ProxyOf(cb.m_hitCollisionObject)->ColliderAt(cb.childIndex);
        return r;
    }

    void Record(const SweepResult& r, Vector3 dir, float length) {
        if (!r.collider) return;
        for (auto& h : hits) {
            if (h.collider == r.collider) return;
        }
        hits.push_back({&cc, r.collider, r.point, r.normal, dir, length});
    }

    bool Walkable(Vector3 n) const { return n.y >= cosLimit - 1e-4f; }

    // A capsule resting on a step's edge touches it with a tilted normal; what counts is the surface
    // just past the edge, found with a short ray straight down there.
    bool WalkableEdge(const SweepResult& r) const {
        Vector3 ahead = Vector3{-r.normal.x, 0, -r.normal.z}.normalized() * 0.02f;
        btVector3 from = ToBt(r.point + ahead + Vector3{0, 0.05f, 0});
        btVector3 to = ToBt(r.point + ahead + Vector3{0, -0.1f, 0});
        ClosestRay cb(from, to);
        cb.filter = filter;
        pw.impl_->world.rayTest(from, to, cb);
        return cb.hasHit() && Walkable(FromBt(cb.m_hitNormalWorld));
    }

    // Moves along a horizontal motion; walls and steep slopes only let the capsule slide sideways.
    Vector3 SlideHorizontal(Vector3 p, Vector3 motion, uint8_t& outFlags) {
        Vector3 remaining = motion;
        for (int i = 0; i < 4; ++i) {
            float len = remaining.magnitude();
            if (len < 1e-5f) break;
            Vector3 dir = remaining / len;
            SweepResult r = Sweep(p, dir, len);
            p += dir * r.travel;
            if (!r.hit) break;
            Record(r, motion.normalized(), motion.magnitude());
            Vector3 n = r.normal;
            if (!Walkable(n)) {
                n.y = 0;
                if (n.sqrMagnitude() < 1e-6f) break;
                n.Normalize();
                outFlags |= CollidedSides;
            }
            remaining = dir * (len - r.travel);
            remaining -= n * Vector3::Dot(remaining, n);
            if (Vector3::Dot(remaining, motion) <= 0) break;
        }
        return p;
    }

    // Moves along a vertical motion; steep slopes make a falling capsule slide down them.
    Vector3 SlideVertical(Vector3 p, float dy) {
        Vector3 remaining{0, dy, 0};
        for (int i = 0; i < 4; ++i) {
            float len = remaining.magnitude();
            if (len < 1e-5f) break;
            Vector3 dir = remaining / len;
            SweepResult r = Sweep(p, dir, len);
            p += dir * r.travel;
            if (!r.hit) break;
            Record(r, Vector3{0, dy > 0 ? 1.0f : -1.0f, 0}, std::fabs(dy));
            if (dy < 0 && r.normal.y > 0.05f) flags |= CollidedBelow;
            if (dy > 0 && r.normal.y < -0.05f) flags |= CollidedAbove;
            if (dy > 0 || Walkable(r.normal) || WalkableEdge(r)) break;
            remaining = dir * (len - r.travel);
            remaining -= r.normal * Vector3::Dot(remaining, r.normal);
            if (remaining.y >= 0) break;
        }
        return p;
    }

    // Pushes the capsule out of anything it overlaps or touches (a door closed on it, a spawn inside a
    // crate, feet placed exactly on the floor).
    Vector3 Depenetrate(Vector3 p) {
        for (int i = 0; i < 4; ++i) {
            proxy.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(p)));
            Penetrations cb(std::min(0.01f, gap * 0.5f));
            cb.filter = filter;
            cb.self = proxy.object.get();
            pw.impl_->world.contactTest(proxy.object.get(), cb);
            if (cb.deepest <= 1e-4f) break;
            p += FromBt(cb.push);
        }
        return p;
    }

    Vector3 Horizontal(Vector3 p, Vector3 motion, bool grounded) {
        float step = cc.stepOffset;
        if (grounded && step > 0) {
            // Try over the obstacle: up by the step, across, and back down onto what is there.
            uint8_t stepFlags = 0;
            size_t hitCount = hits.size();
            SweepResult up = Sweep(p, Vector3::up(), step);
            Vector3 raised = p + Vector3::up() * up.travel;
            Vector3 across = SlideHorizontal(raised, motion, stepFlags);
            SweepResult down = Sweep(across, Vector3::down(), up.travel);
            Vector3 landed = across + Vector3::down() * down.travel;
            // Only a move that really climbed keeps the step path: at the same height the plain slide
            // is the same move, and it keeps the skin from walls the lowered capsule was never swept at.
            bool climbed = landed.y > p.y + 1e-3f;
            bool steep = down.hit && !Walkable(down.normal) && !WalkableEdge(down);
            // The rounded bottom can ride onto an edge higher than the step; measure the rise from the
            // ground the capsule stands on (its feet hover the skin above it).
            float ground = p.y - std::max(cc.height * 0.5f, std::max(0.01f, cc.radius)) - gap;
            bool tooHigh = down.hit && down.point.y - ground > step + 1e-3f;
            if (climbed && !steep && !tooHigh) {
                if (down.hit && down.collider) Record(down, motion.normalized(), motion.magnitude());
                flags |= stepFlags;
                return landed;
            }
            hits.resize(hitCount);
        }
        return SlideHorizontal(p, motion, flags);
    }
};

uint8_t PhysicsWorld::MoveController(CharacterController& cc, Vector3 motion) {
    SyncIfStale();
    Proxy* proxy = cc.proxy_;
    if (!proxy || !cc.isActiveAndEnabled()) {
        world_.log().Warning("CharacterController.Move called on an inactive controller: " + cc.name());
        return CollidedNone;
    }
    if (!Finite(motion)) {
        world_.log().Error("CharacterController.Move ignores a non-finite motion: " + cc.name());
        return cc.flags_;
    }
    if (motion.magnitude() < cc.minMoveDistance) return cc.flags_;
    Transform* t = cc.transform();
    Vector3 offset = t->rotation() * cc.center;
    Vector3 start = t->position() + offset;
    ControllerMove mv{*this,
                      cc,
                      *proxy,
                      static_cast<btConvexShape*>(proxy->shape.get()),
                      {LayerMask::All, false, proxy, impl_.get()},
                      std::max(0.001f, cc.skinWidth),
                      std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad),
                      0,
                      {}};
    // Only what this controller's layer collides with stops it.
    uint32_t mask = 0;
    for (int l = 0; l < kLayerCount; ++l) {
        if (settings_.LayersCollide(proxy->layer, l)) mask |= 1u << l;
    }
    mv.filter.layerMask = mask;
    bool wasGrounded = cc.isGrounded();

    Vector3 p = mv.Depenetrate(start);
    Vector3 horizontal{motion.x, 0, motion.z};
    if (horizontal.sqrMagnitude() > 1e-10f) p = mv.Horizontal(p, horizontal, wasGrounded);
    if (motion.y != 0) p = mv.SlideVertical(p, motion.y);

    cc.flags_ = mv.flags;
    float dt = world_.time().deltaTime();
    cc.velocity_ = dt > 0 ? (p - start) / dt : Vector3::zero();
    t->setPosition(p - offset);
    Place(*proxy);
    // The owner hears about each surface once per move; a callback may disable or destroy it.
    Handle<CharacterController> self(&cc);
    for (auto& h : mv.hits) {
        if (!self) break;
        ToListeners(&cc, [&](PhysicsListener& l) { l.OnControllerColliderHit(h); });
    }
    return mv.flags;
}

}  // namespace orva::engine
