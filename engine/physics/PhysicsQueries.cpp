// PhysicsQueries.cpp -- raycasts, sphere casts, line casts and overlap tests against the world.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/Queries.h"

namespace orva::engine {

using detail::AllRays;
using detail::ClosestRay;
using detail::ClosestSweep;
using detail::Finite;
using detail::FromBt;
using detail::Overlaps;
using detail::PhysicsImpl;
using detail::Proxy;
using detail::ProxyOf;
using detail::ShapeKey;
using detail::ToBt;

namespace {

// Casts longer than this are cut: Bullet's float precision is gone well before.
constexpr float kMaxCastDistance = 10000;

// Ignore needs no branch of its own: it is neither UseGlobal nor Collide and so comes out false.
bool HitTriggers(const PhysicsSettings& s, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::UseGlobal ? s.queriesHitTriggers
                                                   : q == QueryTriggerInteraction::Collide;
}

// NaN becomes 0, which the casts reject as a length that is not positive. Infinity becomes 10000,
// and shorter finite lengths pass unchanged.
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
    // Non-finite vectors are logged by CastInputOk; a zero direction or a length that is not
    // positive is a silent miss.
    if (!CastInputOk(origin, direction) || dir.sqrMagnitude() == 0 || !(length > 0)) return false;
    SyncIfStale();
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    ClosestRay cb(from, to);
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    Collider* c = ProxyOf(cb.m_collisionObject)->ColliderAt(cb.childIndex);
    if (!c) return false;
    // hit may be null when the caller wants a yes or no, and it is left untouched on a miss. As
    // dir has unit length, the fraction scales straight to a distance: 0.25 of a 20 unit cast is
    // 5.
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
    // The hits have to be in distance order before the duplicate check below, so that the entry
    // kept for a collider is its nearest one.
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
    // Written as !(radius > 0) so that NaN fails as well; every comparison with NaN is false.
    if (!CastInputOk(origin, direction) || dir.sqrMagnitude() == 0 || !(length > 0) || !(radius > 0) ||
        !std::isfinite(radius))
        return false;
    SyncIfStale();
    // The shape lives on the stack, which is enough because the sweep uses it only during the
    // call.
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    ClosestSweep cb(from.getOrigin(), to.getOrigin());
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    impl_->world.convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.hasHit()) return false;
    Collider* c = ProxyOf(cb.m_hitCollisionObject)->ColliderAt(cb.childIndex);
    if (!c) return false;
    // The point lies on the surface that was hit, whereas the distance is how far the sphere's
    // centre travelled. The two therefore do not match as they do for a ray.
    if (hit)
        *hit = {FromBt(cb.m_hitPointWorld), FromBt(cb.m_hitNormalWorld.normalized()),
                cb.m_closestHitFraction * length, c};
    return true;
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggerInteraction triggers) {
    // Raycast normalises d, so its length is passed as the maximum distance. Equal end points give
    // length 0 and so a miss, and the 10000 unit cut applies here too.
    Vector3 d = end - start;
    return Raycast(start, d, hit, d.magnitude(), layerMask, triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 position, float radius, uint32_t layerMask,
                                                   QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    // CastInputOk wants a direction, so a constant finite one is passed and only the position is
    // really tested. Radius 0 is allowed; negative and NaN radii are not.
    if (!CastInputOk(position, Vector3::up()) || !(radius >= 0) || !std::isfinite(radius)) return out;
    SyncIfStale();
    // Radius 0 is raised to 0.0001, which makes it a point test with a sphere that still has some
    // size.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe is handed to contactTest without being added to the world, so there is nothing to
    // remove afterwards.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
    Overlaps cb;
    cb.filter = {layerMask, HitTriggers(settings_, triggers), nullptr};
    cb.self = &probe;
    impl_->world.contactTest(&probe, cb);
    for (auto& [object, index] : cb.found) {
        Collider* c = ProxyOf(object)->ColliderAt(index);
        // Several found entries can lead to the same collider, so it is added once. The order of
        // the result is the order found, not by distance.
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

}  // namespace orva::engine
