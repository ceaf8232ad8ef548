/*
 * Turns a world's colliders into coloured world-space triangles and finds a viewpoint that frames
 * them. BuildSceneGeometry filters the colliders and picks each colour, then AppendColliderShape
 * chooses a builder by collider kind. The builders end in AddTriangle, which gives each triangle
 * its own normal, and the round shapes share AppendCapsule. Output is appended and never cleared
 * here, so a caller reusing a vector must empty it first. BoundsOf and OverviewOf then work from
 * the finished vertices alone.
 */
#include "engine/render/SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderColor.h"

namespace orva::engine {
namespace {

constexpr int kSlices = 16;
constexpr int kStacks = 8;  // per hemisphere

void AddTriangle(std::vector<ShapeVertex>& out, Vector3 a, Vector3 b, Vector3 c, Color color) {
    // Corner order decides which way the normal points; swapping two corners flips it.
    Vector3 n = Vector3::Cross(b - a, c - a);
    const float len = n.magnitude();
    if (len <= 1e-12f) return;  // degenerate: nothing to see, no normal to light it by
    n = n * (1.0f / len);
    out.push_back({a, n, color});
    out.push_back({b, n, color});
    out.push_back({c, n, color});
}

void AddQuad(std::vector<ShapeVertex>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color color) {
    AddTriangle(out, a, b, c, color);
    AddTriangle(out, a, c, d, color);
}

void AppendBox(const BoxCollider& box, Color color, std::vector<ShapeVertex>& out) {
    const Transform* t = box.transform();
    const Vector3 h = box.size * 0.5f;
    Vector3 p[8];
    // The low three bits of i pick the signs of x, y and z: corner 5 (binary 101) is +x, -y, +z.
    // The face table below depends on this numbering.
    for (int i = 0; i < 8; ++i) {
        const Vector3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        p[i] = t->TransformPoint(box.center + local);
    }
    // Each row goes round one face so that the normal points out of the box, in the order -z, +z,
    // -y, +y, -x, +x. A mirroring scale would turn the normals inwards.
    static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : kFaces) AddQuad(out, p[f[0]], p[f[1]], p[f[2]], p[f[3]], color);
}

// A capsule of the given radius whose cap centres lie halfLine either side of centre along axis
// (halfLine 0 makes a sphere). u and v complete axis to an orthonormal frame.
void AppendCapsule(Vector3 centre, Vector3 axis, Vector3 u, Vector3 v, float radius, float halfLine,
                   Color color, std::vector<ShapeVertex>& out) {
    // The equator occurs twice, as stack 8 on the lower cap and stack 9 on the upper, both at
    // latitude 0. The band between them is the straight side; with halfLine 0 it collapses and
    // AddTriangle drops it.
    auto ring = [&](int stack) {  // stack 0 = bottom pole, 2 * kStacks + 1 = top pole
        const bool top = stack > kStacks;
        const int s = top ? stack - 1 : stack;
        const float lat = -Mathf::PI / 2 + Mathf::PI * s / (2 * kStacks);
        return std::pair{lat, top ? halfLine : -halfLine};
    };
    auto point = [&](int stack, int slice) {
        auto [lat, offset] = ring(stack);
        const float lon = 2 * Mathf::PI * slice / kSlices;
        const Vector3 dir = axis * std::sin(lat) + (u * std::cos(lon) + v * std::sin(lon)) * std::cos(lat);
        return centre + axis * offset + dir * radius;
    };
    for (int stack = 0; stack <= 2 * kStacks; ++stack)
        for (int slice = 0; slice < kSlices; ++slice) {
            const Vector3 a = point(stack, slice), b = point(stack, slice + 1);
            const Vector3 c = point(stack + 1, slice + 1), d = point(stack + 1, slice);
            AddQuad(out, a, d, c, b, color);  // the degenerate halves at the poles are dropped
        }
}

float MaxAbs(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

void AppendSphere(const SphereCollider& s, Color color, std::vector<ShapeVertex>& out) {
    const Transform* t = s.transform();
    const Vector3 scale = t->lossyScale();
    // The largest axis scale sets the radius, so the shape stays round: radius 0.5 under scale (1,
    // 3, 2) becomes 1.5. Absolute values keep a mirrored scale from making it negative.
    const float r = s.radius * std::max(std::fabs(scale.x), MaxAbs(scale.y, scale.z));
    AppendCapsule(t->TransformPoint(s.center), Vector3::up(), Vector3::right(), Vector3::forward(), r, 0,
                  color, out);
}

void AppendCapsuleCollider(const CapsuleCollider& c, Color color, std::vector<ShapeVertex>& out) {
    const Transform* t = c.transform();
    // Directions 0, 1 and 2 stand for x, y and z; clamping keeps the array lookups below in range.
    const int axisIndex = std::clamp(c.direction, 0, 2);
    const Vector3 locals[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    const Vector3 scale = t->lossyScale();
    const float scales[3] = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    // The radius follows the larger scale across the axis, the height the scale along it. For
    // direction 1, radius 0.5, height 2 and scale (1, 3, 2), r is 1 and halfLine is 3 - 1 = 2.
    const float r = c.radius * std::max(scales[(axisIndex + 1) % 3], scales[(axisIndex + 2) % 3]);
    // The height includes both caps, so one shorter than the diameter gives 0 and draws a sphere.
    const float halfLine = std::max(0.0f, c.height * scales[axisIndex] * 0.5f - r);
    AppendCapsule(t->TransformPoint(c.center), t->TransformDirection(locals[axisIndex]),
                  t->TransformDirection(locals[(axisIndex + 1) % 3]),
                  t->TransformDirection(locals[(axisIndex + 2) % 3]), r, halfLine, color, out);
}

// Takes only the position from the transform: the capsule stays upright and unscaled however its
// object is turned or sized.
void AppendController(const CharacterController& c, Color color, std::vector<ShapeVertex>& out) {
    const float halfLine = std::max(0.0f, c.height * 0.5f - c.radius);
    AppendCapsule(c.transform()->position() + c.center, Vector3::up(), Vector3::right(), Vector3::forward(),
                  c.radius, halfLine, color, out);
}

void AppendMesh(const MeshCollider& m, Color color, std::vector<ShapeVertex>& out) {
    const Transform* t = m.transform();
    const auto count = static_cast<int64_t>(m.vertices.size());
    // Leftover indices that do not fill a whole triple are ignored.
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        const int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
        AddTriangle(out, t->TransformPoint(m.vertices[a]), t->TransformPoint(m.vertices[b]),
                    t->TransformPoint(m.vertices[c]), color);
    }
}

// FNV-1a rather than std::hash, whose values may differ between libraries, so a tag keeps its
// colour everywhere. The unsigned char stops bytes from 0x80 up being sign-extended, and the
// product wraps by design.
uint32_t Fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
    return h;
}

}  // namespace

void AppendColliderShape(const Collider& collider, Color color, std::vector<ShapeVertex>& out) {
    // The casts are unchecked and rely on kind() matching the object's real class. A new kind
    // needs a case here, or it draws nothing.
    switch (collider.kind()) {
        case ColliderKind::Box:
            return AppendBox(static_cast<const BoxCollider&>(collider), color, out);
        case ColliderKind::Sphere:
            return AppendSphere(static_cast<const SphereCollider&>(collider), color, out);
        case ColliderKind::Capsule:
            return AppendCapsuleCollider(static_cast<const CapsuleCollider&>(collider), color, out);
        case ColliderKind::Mesh:
            return AppendMesh(static_cast<const MeshCollider&>(collider), color, out);
        case ColliderKind::Controller:
            return AppendController(static_cast<const CharacterController&>(collider), color, out);
    }
}

Color ShapeColorOf(const GameObject& go) {
    if (const auto* rc = go.GetComponent<RenderColor>(); rc && rc->enabled()) return rc->color;
    // Only an untagged object on layer 0 gets the plain grey. A tag takes precedence over the
    // layer, which counts only for untagged objects, as a key like "layer 3".
    const bool untagged = go.tag().empty() || go.tag() == "Untagged";
    if (untagged && go.layer() == 0) return {0.70f, 0.70f, 0.68f, 1};
    // Muted tones, so large surfaces stay easy on the eye and bright colours can mark what matters.
    static constexpr Color kPalette[] = {{0.62f, 0.52f, 0.40f, 1}, {0.45f, 0.52f, 0.60f, 1},
                                         {0.55f, 0.62f, 0.45f, 1}, {0.70f, 0.62f, 0.50f, 1},
                                         {0.50f, 0.45f, 0.55f, 1}, {0.66f, 0.48f, 0.40f, 1},
                                         {0.42f, 0.58f, 0.56f, 1}, {0.58f, 0.58f, 0.54f, 1}};
    const std::string key = untagged ? "layer " + std::to_string(go.layer()) : go.tag();
    // With eight colours, different tags can share one.
    return kPalette[Fnv1a(key) % std::size(kPalette)];
}

void BuildSceneGeometry(World& world, std::vector<ShapeVertex>& out) {
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled()) continue;
        // Trigger volumes are invisible unless their object asks to be seen (a pick-up, a flag zone).
        const auto* tint = c->gameObject()->GetComponent<RenderColor>();
        if (c->isTrigger && !(tint && tint->enabled())) continue;
        AppendColliderShape(*c, ShapeColorOf(*c->gameObject()), out);
    }
}

Bounds BoundsOf(const std::vector<ShapeVertex>& vertices) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first vertex sets both corners and an empty list leaves min above
    // max.
    Bounds b{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const auto& v : vertices) {
        b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y),
                 std::min(b.min.z, v.position.z)};
        b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y),
                 std::max(b.max.z, v.position.z)};
    }
    return b;
}

Eye OverviewOf(const Bounds& bounds, float fovYDegrees) {
    // True for the inside-out box of an empty scene, whose infinite corners give no usable centre;
    // a fixed eye is returned instead.
    if (!(bounds.min.x <= bounds.max.x)) return {{0, 2, -10}, Quaternion::identity()};
    const Vector3 centre = bounds.center();
    // Half the diagonal is the radius of a sphere around the box. The minimum of 1 keeps the eye
    // off a scene that is a single point.
    const float radius = std::max(0.5f * bounds.size().magnitude(), 1.0f);
    // At this distance the edges of the view just touch that sphere: radius 5 at 60 degrees gives
    // 5 / sin 30 = 10. Clamping the angle keeps the sine well above zero.
    const float distance = radius / std::sin(std::clamp(fovYDegrees, 10.0f, 170.0f) * Mathf::Deg2Rad * 0.5f);
    const Vector3 dir = Vector3{-0.5f, 0.8f, -1.0f}.normalized();  // from the centre towards the eye
    return {centre + dir * distance, Quaternion::LookRotation(dir * -1.0f)};
}

}  // namespace orva::engine
