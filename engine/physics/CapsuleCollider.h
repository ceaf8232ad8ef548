// CapsuleCollider.h -- a capsule along one local axis, caps included in its height.
#pragma once

#include "engine/physics/Collider.h"

namespace orva::engine {

class CapsuleCollider : public Collider {
  public:
    static void Bind();
    CapsuleCollider() : Collider(ColliderKind::Capsule) {}
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // axis: 0 = x, 1 = y, 2 = z
};

}  // namespace orva::engine
