// BoxCollider.h -- a box of size centred on the collider's centre.
#pragma once

#include "engine/physics/Collider.h"

namespace orva::engine {

class BoxCollider : public Collider {
  public:
    static void Bind();
    BoxCollider() : Collider(ColliderKind::Box) {}
    Vector3 size = Vector3::one();
};

}  // namespace orva::engine
