// Collider.h -- the base of the collision shapes on objects (box, sphere, capsule, triangle mesh).
//
// A collider takes part in physics while it is enabled on an active object. On an object with a
// Rigidbody its non-trigger colliders move with the body; anywhere else a collider is static and
// follows its transform. Fields may be changed at any time; the physics world picks changes up
// before its next step or query.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

class Rigidbody;
namespace detail {
struct Proxy;
}

struct Bounds {
    Vector3 min, max;
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
    bool Contains(Vector3 p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
    }
};

enum class ColliderKind : uint8_t { Box, Sphere, Capsule, Mesh, Controller };

class Collider : public Component {
  public:
    static void Bind();
    ~Collider() override;

    // Centre of the shape in the object's local space.
    Vector3 center;
    // A trigger reports overlaps (OnTrigger...) and blocks nothing.
    bool isTrigger = false;

    ColliderKind kind() const { return kind_; }
    // The enabled body on this object, or nullptr.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape as physics last saw it; empty when not in the world.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    explicit Collider(ColliderKind kind) : kind_(kind) {}

  private:
    friend class PhysicsWorld;
    friend struct detail::Proxy;
    ColliderKind kind_;
    detail::Proxy* proxy_ = nullptr;  // owned by the physics world
};

}  // namespace orva::engine
