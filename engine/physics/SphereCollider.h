// SphereCollider.h -- a sphere of radius around the collider's centre.
#pragma once

#include "engine/physics/Collider.h"

namespace orva::engine {

class SphereCollider : public Collider {
  public:
    static void Bind();
    SphereCollider() : Collider(ColliderKind::Sphere) {}
    float radius = 0.5f;
};

}  // namespace orva::engine
