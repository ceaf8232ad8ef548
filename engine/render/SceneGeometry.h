// SceneGeometry.h -- flat-shaded triangles for the colliders of a world, ready for a renderer.
#pragma once

#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Collider.h"

namespace orva::engine {

class GameObject;
class World;

struct ShapeVertex {
    Vector3 position;  // world space
    Vector3 normal;    // of the triangle, unit length; its side follows the winding
    Color color;
};

// Appends three vertices per triangle for every enabled collider on an active object; triggers only
// when the object has an enabled RenderColor.
void BuildSceneGeometry(World& world, std::vector<ShapeVertex>& out);
// Appends the triangles of one collider's shape as its transform places it; a mesh triangle with an
// index out of range is skipped.
void AppendColliderShape(const Collider& collider, Color color, std::vector<ShapeVertex>& out);
// The object's RenderColor when it has an enabled one, otherwise a colour picked from tag and layer.
Color ShapeColorOf(const GameObject& go);

// Box around the vertices; min > max when there are none.
Bounds BoundsOf(const std::vector<ShapeVertex>& vertices);
// An eye that sees the whole box from above and to the side (for scenes without a camera).
struct Eye {
    Vector3 position;
    Quaternion rotation;
};
Eye OverviewOf(const Bounds& bounds, float fovYDegrees);

}  // namespace orva::engine
