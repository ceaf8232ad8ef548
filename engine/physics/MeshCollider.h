// MeshCollider.h -- triangles in the object's local space, for static level geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/Collider.h"

namespace orva::engine {

// Triangles in the object's local space; meant for static level geometry (on a moving body it
// collides as the convex hull of its vertices).
class MeshCollider : public Collider {
  public:
    static void Bind();
    MeshCollider() : Collider(ColliderKind::Mesh) {}
    std::vector<Vector3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
    // Call after changing vertices or triangles of a collider that is already in the world.
    void MarkMeshChanged() { ++meshVersion_; }
    uint32_t meshVersion() const { return meshVersion_; }

  private:
    uint32_t meshVersion_ = 0;
};

}  // namespace orva::engine
