// Queries.h -- query filters and Bullet result callbacks shared by the casts, the contacts and the
// character controller. Private to engine/physics.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/Layers.h"
#include "engine/physics/detail/BulletWorld.h"

namespace orva::engine::detail {

inline bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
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
inline btVector3 WorldNormal(const btCollisionObject* object, const btVector3& normal,
                             bool normalInWorldSpace) {
    return normalInWorldSpace ? normal : object->getWorldTransform().getBasis() * normal;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    QueryFilter filter;
    int childIndex = -1;
    ClosestRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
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
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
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
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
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
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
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
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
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

// Calls fn on each enabled physics listener of self's object; stops if a callback destroys it.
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

}  // namespace orva::engine::detail
