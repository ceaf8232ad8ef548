// Camera.h -- the cameras a game enables to choose its view.
#pragma once

#include <optional>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

class World;

// A perspective view from its object's transform, looking along +z.
class Camera : public Component {
  public:
    static void Bind();
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;  // among enabled cameras the highest draws
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
};

// The enabled camera on an active object with the highest depth (the first found on ties), or none.
Camera* SelectCamera(World& world);

// Where a world point shows through the camera on a screen of that size, in pixels from its lower-left
// corner (as overlay canvases place widgets); none when the point is not in front of the near plane.
std::optional<Vector2> WorldToScreenPoint(const Camera& camera, Vector3 point, int width, int height);

}  // namespace orva::engine
