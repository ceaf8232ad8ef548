// BulletWorld.h -- the Bullet objects behind a PhysicsWorld. Included by engine/physics sources and
// by benchmarks that measure against raw Bullet; game code never includes it.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contacts.h"
#include "engine/physics/Rigidbody.h"

namespace orva::engine::detail {

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// What a collider's shape was built from; a difference means the shape is rebuilt.
struct ShapeKey {
    uint8_t kind = 0;
    uint8_t trigger = 0;
    int32_t direction = 0;
    uint32_t meshVersion = 0;
    float values[10] = {};  // centre, size / radius / height, scale
    bool operator==(const ShapeKey& o) const { return std::memcmp(this, &o, sizeof(ShapeKey)) == 0; }
};

// One Bullet collision object: a standalone collider, a controller's capsule, or a body.
struct Proxy {
    enum class Kind : uint8_t { Static, Trigger, Body, Controller };
    Kind kind = Kind::Static;
    GameObject* owner = nullptr;
    Handle<GameObject> ownerHandle;
    Collider* collider = nullptr;  // Static, Trigger, Controller
    Rigidbody* body = nullptr;     // Body
    std::vector<Collider*> parts;  // Body: compound child i is parts[i]
    std::vector<ShapeKey> keys;    // per collider (parts, or the one collider)
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    btTransform offset = btTransform::getIdentity();  // shape pose relative to the object's pose
    uint64_t poseVersion = 0;                         // transform version the object was placed at
    float mass = 0, drag = 0, angularDrag = 0;
    int layer = 0;
    bool useGravity = true, kinematic = false;
    bool onBody = false;
    btVector3 velocityBeforeStep{0, 0, 0};  // so contacts report the speed of the impact
    bool badPose = false;  // the transform's pose was not finite (logged once)  // a trigger or controller on
                           // an object that also has a body
    // Moves by itself (a body, a controller, or a trigger riding on a body).
    bool moving() const { return kind == Kind::Body || kind == Kind::Controller || onBody; }
    bool dynamic() const { return kind == Kind::Body && !kinematic; }
    btRigidBody* rigid() const {
        return kind == Kind::Body ? static_cast<btRigidBody*>(object.get()) : nullptr;
    }

    // The collider behind a hit on this proxy (child index for compound bodies, -1 otherwise).
    Collider* ColliderAt(int childIndex) const {
        if (kind != Kind::Body) return collider;
        if (childIndex >= 0 && childIndex < static_cast<int>(parts.size())) return parts[childIndex];
        return parts.empty() ? nullptr : parts.front();
    }
};

inline Proxy* ProxyOf(const btCollisionObject* o) {
    return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr;
}

struct PhysicsImpl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;

    // Every object that has physics components, with its proxies.
    std::unordered_map<GameObject*, std::vector<std::unique_ptr<Proxy>>> objects;
    std::vector<Handle<GameObject>> dirty;
    int64_t syncedFrame = -1;
    double syncedFixedTime = -1;

    // Touching pairs after the last step, ordered so deliveries are deterministic.
    struct Pair {
        uint64_t a = 0, b = 0;  // instance ids, a < b
        Handle<Collider> ca, cb;
        bool trigger = false;
        bool operator<(const Pair& o) const { return std::pair(a, b) < std::pair(o.a, o.b); }
    };
    std::vector<Pair> touching;
    // Contact news of the last step, delivered in the contacts phase.
    struct Event {
        enum class Type : uint8_t { Enter, Stay, Exit } type;
        Pair pair;
        std::vector<ContactPoint> contacts;   // seen from pair.ca: points on cb's surface
        std::vector<ContactPoint> contactsB;  // seen from pair.cb: points on ca's surface
        Vector3 relativeVelocity;             // of ca against cb, before the step
    };
    std::vector<Event> events;

    // Collider pairs told to ignore each other (instance ids, smaller first).
    std::set<std::pair<uint64_t, uint64_t>> ignoredPairs;
    static std::pair<uint64_t, uint64_t> Key(uint64_t a, uint64_t b) {
        return a < b ? std::pair(a, b) : std::pair(b, a);
    }
    bool Ignored(const Collider* a, const Collider* b) const {
        return !ignoredPairs.empty() && a && b && ignoredPairs.count(Key(a->instanceId(), b->instanceId()));
    }
    // True when every collider of proxy p ignores c (so the whole pair can be skipped).
    bool Ignored(const Proxy& p, const Collider* c) const {
        if (ignoredPairs.empty() || !c) return false;
        if (p.kind != Proxy::Kind::Body) return Ignored(p.collider, c);
        for (const Collider* part : p.parts) {
            if (!Ignored(part, c)) return false;
        }
        return !p.parts.empty();
    }
    bool Ignored(const Proxy& a, const Proxy& b) const {
        if (ignoredPairs.empty()) return false;
        if (b.kind != Proxy::Kind::Body) return Ignored(a, b.collider);
        for (const Collider* part : b.parts) {
            if (!Ignored(a, part)) return false;
        }
        return !b.parts.empty();
    }
};

}  // namespace orva::engine::detail
