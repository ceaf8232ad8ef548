/*
 * Picks the camera that draws, projects world points to screen pixels through a given camera, and
 * registers the camera's fields for reflection.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

Camera* SelectCamera(World& world) {
    Camera* best = nullptr;
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

std::optional<Vector2> WorldToScreenPoint(const Camera& camera, Vector3 point, int width, int height) {
    const Transform* t = camera.transform();
    const Vector3 local = Quaternion::Inverse(t->rotation()) * (point - t->position());
    // With a near plane of zero or more, this also keeps the divisions below away from zero and
    // stops points behind the camera from appearing mirrored.
    if (local.z <= camera.nearClipPlane || width < 1 || height < 1) return std::nullopt;
    // Dividing by 360 turns the full angle into half of it in radians. At 60 degrees tanHalf is
    // about 0.577, so a point 10 ahead and 5.77 up gives sy = 1, the top edge.
    const float tanHalf = std::tan(camera.fieldOfView * 3.14159265f / 360.0f);
    const float aspect = static_cast<float>(width) / height;
    const float sx = local.x / (local.z * tanHalf * aspect), sy = local.y / (local.z * tanHalf);
    return Vector2{(sx + 1) * 0.5f * width, (sy + 1) * 0.5f * height};
}

void Camera::Bind() {
    reflect::Register<Camera>("Camera")
        .base<Component>()
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("depth", &Camera::depth)
        .field("backgroundColor", &Camera::backgroundColor);
}

}  // namespace orva::engine
