/*
 * Turns the colliders and models of a world into world-space triangles, grouped in batches by a
 * material key. A build empties the list, works out once which hierarchies are hidden, then
 * appends shapes and models and finally sets the eye. The eye comes last because the view without
 * a camera is fitted to the bounds that the appended vertices have grown. Each append also records
 * a span naming its source object, which is how picking gets from a triangle back to an object.
 * Batches and their index outlive a build, so a key keeps its position from frame to frame.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/ModelRenderer.h"
#include "engine/render/RenderColor.h"
#include "engine/render/SceneGeometry.h"
#include "engine/render/SurfaceMaterials.h"

namespace orva::engine {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Which objects the camera may show.
class ViewFilter {
  public:
    ViewFilter(World& world, const Camera* camera) : camera_(camera ? camera->transform() : nullptr) {
        for (Camera* c : world.FindObjectsOfType<Camera>(true)) {
            const Transform* t = c->transform();
            // Only a camera riding on something owns what is under it; a scene's free camera does not.
            if (t->parent() && t != camera_) riders_.push_back(t);
        }
        // Stored by root, so one active renderer with a model marks its whole hierarchy. Level
        // colliders grouped under the same root as a model therefore lose their shapes.
        for (ModelRenderer* r : world.FindObjectsOfType<ModelRenderer>())
            if (r->isActiveAndEnabled() && !r->model.empty()) modelled_.insert(r->transform()->root());
    }
    bool Shows(const Transform* t) const {
        // For a player whose root holds a body and a camera with a gun under it, the body shares
        // the camera's root without being under the camera and is hidden, while the gun passes.
        // The loop below hides the guns under other riding cameras; without a chosen camera it
        // hides those of all riding cameras.
        if (camera_ && t->IsChildOf(camera_->root()) && !t->IsChildOf(camera_)) return false;
        for (const Transform* r : riders_)
            if (t->IsChildOf(r)) return false;
        return true;
    }
    bool OnCamera(const Transform* t) const { return camera_ && t->IsChildOf(camera_); }
    bool Modelled(const Transform* t) const { return modelled_.count(t->root()) > 0; }

  private:
    const Transform* camera_;
    std::vector<const Transform*> riders_;
    std::set<const Transform*> modelled_;
};

// Starts at from so that a caller measures only the vertices it has just appended. An empty box
// has min at +infinity and max at -infinity, so the first point becomes both corners.
void Grow(Bounds& b, const std::vector<RenderVertex>& v, size_t from) {
    for (size_t i = from; i < v.size(); ++i) {
        const Vector3 p = v[i].position;
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
    }
}

void AddShapes(World& world, const ViewFilter& filter, DrawList& out) {
    const SurfaceMaterials& surfaces = SurfaceMaterials::For(Assets::Of(world).contentRoot());
    std::vector<ShapeVertex> shape;
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled()) continue;
        const GameObject* go = c->gameObject();
        const auto* tint = go->GetComponent<RenderColor>();
        const bool tinted = tint && tint->enabled();
        // Trigger volumes are invisible unless their object asks to be seen (a pick-up, a flag zone).
        if (c->isTrigger && !tinted) continue;
        if (filter.Modelled(c->transform()) || !filter.Shows(c->transform())) continue;
        // An enabled tint wins over the tag's surface: the object joins the plain "shape" batch,
        // where colour is carried by each vertex and objects of different colours can share one
        // draw.
        const SurfaceMaterial* surface = tinted ? nullptr : surfaces.Find(go->tag());
        // This reference holds only until the next call to Batch, which may grow the vector and
        // move its elements.
        DrawBatch& batch = out.Batch(surface ? "surface:" + surface->name : "shape");
        if (surface) {
            batch.texture = surface->texture;
            batch.worldMapped = true;
            batch.tileMetres = surface->tileMetres;
        }
        shape.clear();
        AppendColliderShape(*c, surface ? surface->color : ShapeColorOf(*go), shape);
        const size_t first = batch.vertices.size();
        for (const ShapeVertex& v : shape) batch.vertices.push_back({v.position, v.normal, {}, v.color});
        batch.spans.push_back({go, first, batch.vertices.size() - first});
        Grow(out.worldBounds, batch.vertices, first);
    }
}

void AddModels(World& world, const ViewFilter& filter, DrawList& out) {
    for (ModelRenderer* r : world.FindObjectsOfType<ModelRenderer>()) {
        if (!r->isActiveAndEnabled() || !filter.Shows(r->transform())) continue;
        const Model* m = r->Resolve();
        if (!m) continue;
        const bool carried = filter.OnCamera(r->transform());
        const std::vector<Matrix4>& pose = r->Posed();
        const Matrix4 placement = r->Placement();
        for (size_t p = 0; p < m->primitives.size(); ++p) {
            const int mi = m->primitives[p].material;
            const ModelMaterial& mat = m->materials[static_cast<size_t>(mi)];
            // viewModel belongs to the whole batch, so a model held by the camera must not share
            // one with the same model lying in the world. They become, for example,
            // "rifle/metal#view" and "rifle/metal".
            DrawBatch& batch = out.Batch(m->name + "/" + mat.name + (carried ? "#view" : ""));
            batch.texture = mat.texture;
            batch.viewModel = carried;
            batch.castShadows = r->castShadows && !carried;
            const size_t first = batch.vertices.size();
            m->Append(pose, placement, r->color, static_cast<int>(p), batch.vertices);
            batch.spans.push_back({r->gameObject(), first, batch.vertices.size() - first});
            if (!carried) Grow(out.worldBounds, batch.vertices, first);
        }
    }
}

// Möller–Trumbore; the distance along dir, or a negative number for a miss.
float RayTriangle(Vector3 o, Vector3 d, Vector3 a, Vector3 b, Vector3 c) {
    // u and v are the hit's weights towards b and c. For a ray from (0.25, 0.25, -2) along +z and
    // the triangle (0,0,0), (1,0,0), (0,1,0), det is -1, u and v are 0.25 and the result is 2. The
    // result counts in lengths of d, so it is a true distance only for a unit d.
    const Vector3 e1 = b - a, e2 = c - a;
    const Vector3 p = Vector3::Cross(d, e2);
    const float det = Vector3::Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
    // area. Taking the absolute value lets both faces be hit.
    if (std::fabs(det) < 1e-9f) return -1;
    const float inv = 1.0f / det;
    const Vector3 s = o - a;
    const float u = Vector3::Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    const Vector3 q = Vector3::Cross(s, e1);
    const float v = Vector3::Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return -1;
    return Vector3::Dot(e2, q) * inv;
}

}  // namespace

void DrawList::Clear() {
    // The batches themselves stay, because index_ stores their positions. A material no longer in
    // view leaves a batch with no vertices, which users of the list must accept.
    for (DrawBatch& b : batches) b.vertices.clear(), b.spans.clear();
    worldBounds = {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    hasCamera = false;
}

DrawBatch& DrawList::Batch(const std::string& key) {
    // The size before insertion is the position a new batch will get; for a known key try_emplace
    // ignores it and returns the stored position.
    auto [it, added] = index_.try_emplace(key, batches.size());
    if (added) batches.push_back({}), batches.back().key = key;
    return batches[it->second];
}

size_t DrawList::vertexCount() const {
    size_t n = 0;
    for (const DrawBatch& b : batches) n += b.vertices.size();
    return n;
}

void BuildDrawList(World& world, const Camera* camera, DrawList& out) {
    out.Clear();
    const ViewFilter filter(world, camera);
    AddShapes(world, filter, out);
    AddModels(world, filter, out);
    if (camera) {
        out.hasCamera = true;
        out.eye = camera->transform()->position();
        out.eyeRotation = camera->transform()->rotation();
        out.fieldOfView = camera->fieldOfView;
        // Keeps 0 < near < far, which the perspective matrix needs to avoid dividing by zero. A
        // near plane of 0.3 with a far plane of 0.2 gives a far plane of 1.3.
        out.nearPlane = camera->nearClipPlane > 0 ? camera->nearClipPlane : 0.01f;
        out.farPlane = camera->farClipPlane > out.nearPlane ? camera->farClipPlane : out.nearPlane + 1;
        return;
    }
    // No camera chosen yet (menus, loading): look at whatever geometry there is.
    const Bounds& b = out.worldBounds;
    const Eye eye = OverviewOf(b, out.fieldOfView);
    out.eye = eye.position;
    out.eyeRotation = eye.rotation;
    out.nearPlane = 0.1f;
    // Skipped when nothing was drawn, as the inverted infinite box has no usable centre or size.
    // Otherwise, with the eye 20 from the centre and a diagonal of 10, the far plane is 40, beyond
    // the farthest corner at no more than 25.
    if (b.min.x <= b.max.x)
        out.farPlane = (eye.position - b.center()).magnitude() + b.size().magnitude() + 10;
}

std::optional<ViewHit> PickView(const DrawList& list, Vector3 origin, Vector3 dir, bool includeViewModels) {
    std::optional<ViewHit> best;
    for (const DrawBatch& b : list.batches) {
        if (b.viewModel && !includeViewModels) continue;
        for (const DrawSpan& s : b.spans)
            for (size_t i = s.first; i + 2 < s.first + s.count; i += 3) {
                const float t = RayTriangle(origin, dir, b.vertices[i].position, b.vertices[i + 1].position,
                                            b.vertices[i + 2].position);
                // Drops misses and triangles behind the origin, both of which come back negative.
                // On equal distances the earlier triangle stays.
                if (t <= 0 || (best && t >= best->distance)) continue;
                best = ViewHit{s.source, b.key, t, b.vertices[i].color};
            }
    }
    return best;
}

Vector3 ViewRay(const DrawList& list, float x, float y, float aspect) {
    // At 60 degrees and an aspect of 16:9, x = 1 and y = 0 give a local direction of about (1.03,
    // 0, 1) before rotation. The result is normalised so that PickView distances come out in world
    // units.
    const float tanHalf = std::tan(list.fieldOfView * Mathf::Deg2Rad * 0.5f);
    const Vector3 local{x * tanHalf * aspect, y * tanHalf, 1};
    return (list.eyeRotation * local).normalized();
}

}  // namespace orva::engine
