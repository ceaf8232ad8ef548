// DrawList.h -- what one camera sees this frame, as world-space triangles batched by material, so a
// renderer issues one draw per material however many identical props or characters there are.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/render/Model.h"

namespace orva::engine {

class Camera;
class GameObject;
class World;

struct DrawSpan {
    const GameObject* source = nullptr;  // the object whose collider or model made the vertices
    size_t first = 0, count = 0;
};

struct DrawBatch {
    std::string key;           // one batch per key: the material
    std::string texture;       // relative to the content folder; empty draws the vertex colours alone
    bool worldMapped = false;  // level surfaces: texture coordinates come from the world position
    float tileMetres = 2;
    bool castShadows = true;
    bool viewModel = false;  // carried by the camera (arms, gun): drawn over the world, never clipped by it
    std::vector<RenderVertex> vertices;
    std::vector<DrawSpan> spans;
};

struct DrawList {
    std::vector<DrawBatch> batches;
    Bounds worldBounds;  // of everything but view models; min > max when empty
    // The eye it was built for.
    Vector3 eye;
    Quaternion eyeRotation;
    float fieldOfView = 60, nearPlane = 0.1f, farPlane = 1000;
    bool hasCamera = false;

    void Clear();  // keeps the batches' storage for the next frame
    DrawBatch& Batch(const std::string& key);
    size_t vertexCount() const;

  private:
    std::map<std::string, size_t> index_;
};

// Everything a camera sees (nullptr: an overview of the whole scene, for menus without a camera).
// A camera never draws the rest of the hierarchy it rides on (its character's own body), only what
// sits under it (the view model); what sits under another character's camera is that camera's alone;
// a hierarchy with a ModelRenderer shows its models instead of its collider shapes.
void BuildDrawList(World& world, const Camera* camera, DrawList& out);

// The nearest triangle a ray from origin along dir meets, as a renderer would show it.
struct ViewHit {
    const GameObject* object = nullptr;
    std::string batch;
    float distance = 0;
    Color color;
};
std::optional<ViewHit> PickView(const DrawList& list, Vector3 origin, Vector3 dir,
                                bool includeViewModels = true);
// The ray through a point of the view (x, y from -1 to 1, y up) for an aspect ratio.
Vector3 ViewRay(const DrawList& list, float x, float y, float aspect);

}  // namespace orva::engine
