// PhysicsWorld.h -- one world's collision world: keeps bodies and colliders in step with their
// objects, runs in the world's fixed step, answers casts and delivers contacts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contacts.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"

namespace orva::engine {

namespace detail {
struct PhysicsImpl;
struct Proxy;
}  // namespace detail

class PhysicsWorld {
  public:
    // The physics of w, created (and hooked into w's fixed step) on first use.
    static PhysicsWorld& Of(World& w);
    // The physics of the current world.
    static PhysicsWorld& Current();

    explicit PhysicsWorld(World& w);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    World& world() const { return world_; }
    PhysicsSettings& settings() { return settings_; }
    const PhysicsSettings& settings() const { return settings_; }

    // ---- queries; maxDistance may be infinite; triggers as the settings say unless told ----
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit = nullptr,
                 float maxDistance = Mathf::Infinity, uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first (one per collider).
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                       uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A sphere of radius swept from origin; colliders it already overlaps at origin are not hit.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hit = nullptr,
                    float maxDistance = Mathf::Infinity, uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A ray from start to end.
    bool Linecast(Vector3 start, Vector3 end, RaycastHit* hit = nullptr,
                  uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the sphere, each once.
    std::vector<Collider*> OverlapSphere(
        Vector3 position, float radius, uint32_t layerMask = LayerMask::All,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Two colliders that neither collide nor report contacts (a character and its own hit boxes);
    // casts still see both. Forgotten when either collider is destroyed.
    void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
    bool GetIgnoreCollision(const Collider* a, const Collider* b) const;

    // Brings every collider and body up to date with its object now (queries do it once per step).
    void SyncTransforms();
    // One simulation step of dt seconds followed by contact delivery; the world's fixed step calls it.
    void Step(float dtSeconds);

    // Colliders in the simulation (pending changes applied first).
    size_t colliderCount();
    // The Bullet objects behind this world, for benchmarks that compare against them; nothing else
    // may use it (see engine/physics/detail/BulletWorld.h).
    detail::PhysicsImpl& impl() { return *impl_; }

  private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;
    // The physics of c's world if it has been created (components leaving never create it).
    static PhysicsWorld* Existing(const Component& c);
    void MarkDirty(GameObject* go);
    void Forget(Collider* c);
    void Forget(Rigidbody* rb);
    uint8_t MoveController(CharacterController& cc, Vector3 motion);
    struct ControllerMove;

    void RemoveProxy(detail::Proxy& p);
    void FlushDirty();
    void Build(GameObject* go);
    std::unique_ptr<detail::Proxy> BuildBody(std::unique_ptr<detail::Proxy> p, Rigidbody* rb,
                                             const std::vector<Collider*>& colliders, Vector3 scale);
    void ApplyBodySettings(detail::Proxy& p, bool force);
    void Place(detail::Proxy& p);
    bool NeedsRebuild(const detail::Proxy& p) const;
    void SyncIfStale();
    void WriteBack();
    void RememberVelocities();
    void CollectContacts();
    void DeliverContacts();
    bool CastInputOk(Vector3 origin, Vector3 direction);

    World& world_;
    PhysicsSettings settings_;
    std::unique_ptr<detail::PhysicsImpl> impl_;
    SystemId stepSystem_ = 0, contactSystem_ = 0;
};

// Queries on the current world's physics, for code that has no world at hand.
namespace Physics {
inline bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit = nullptr,
                    float maxDistance = Mathf::Infinity, uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return PhysicsWorld::Current().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
inline std::vector<RaycastHit> RaycastAll(
    Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
    uint32_t layerMask = LayerMask::DefaultRaycastLayers,
    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return PhysicsWorld::Current().RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}
inline bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hit = nullptr,
                       float maxDistance = Mathf::Infinity,
                       uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return PhysicsWorld::Current().SphereCast(origin, radius, direction, hit, maxDistance, layerMask,
                                              triggers);
}
inline bool Linecast(Vector3 start, Vector3 end, RaycastHit* hit = nullptr,
                     uint32_t layerMask = LayerMask::DefaultRaycastLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return PhysicsWorld::Current().Linecast(start, end, hit, layerMask, triggers);
}
inline std::vector<Collider*> OverlapSphere(
    Vector3 position, float radius, uint32_t layerMask = LayerMask::All,
    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return PhysicsWorld::Current().OverlapSphere(position, radius, layerMask, triggers);
}
inline void IgnoreCollision(Collider* a, Collider* b, bool ignore = true) {
    PhysicsWorld::Current().IgnoreCollision(a, b, ignore);
}
inline void IgnoreLayerCollision(int a, int b, bool ignore = true) {
    PhysicsWorld::Current().settings().IgnoreLayerCollision(a, b, ignore);
}
inline Vector3 gravity() {
    return PhysicsWorld::Current().settings().gravity;
}
}  // namespace Physics

}  // namespace orva::engine
