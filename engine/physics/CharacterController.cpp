// CharacterController.cpp -- the controller's move-and-slide: sweeps, steps, slopes and depenetration.
#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/Queries.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

using detail::ClosestRay;
using detail::ClosestSweep;
using detail::Finite;
using detail::FromBt;
using detail::Penetrations;
using detail::PhysicsImpl;
using detail::Proxy;
using detail::ProxyOf;
using detail::QueryFilter;
using detail::ShapeKey;
using detail::ToBt;
using detail::ToListeners;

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

uint8_t CharacterController::Move(Vector3 motion) {
    return PhysicsWorld::Of(world()).MoveController(*this, motion);
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = world().time().deltaTime();
    fallSpeed_ = isGrounded() ? 0 : fallSpeed_ + PhysicsWorld::Of(world()).settings().gravity.y * dt;
    Move({speed.x * dt, (fallSpeed_ - 1) * dt, speed.z * dt});
    return isGrounded();
}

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

void CharacterController::Bind() {
    reflect::Register<CharacterController>("CharacterController")
        .base<Collider>()
        .field("height", &CharacterController::height)
        .field("radius", &CharacterController::radius)
        .field("slopeLimit", &CharacterController::slopeLimit)
        .field("stepOffset", &CharacterController::stepOffset)
        .field("skinWidth", &CharacterController::skinWidth)
        .field("minMoveDistance", &CharacterController::minMoveDistance);
}

}  // namespace orva::engine
