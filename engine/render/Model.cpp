/*
 * Poses a model's node hierarchy and turns its meshes into triangles to draw. Pose copies the rest
 * nodes, lets Sample overwrite the animated parts from key frames, then has Globals chain each
 * node to its parent; RestPose goes straight to Globals. Append combines such a pose with a
 * placement and the inverse binds, and adds vertices to the caller's buffer. The pose must belong
 * to the same model, since binds refer to it by node index.
 */
#include "engine/render/Model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orva::engine {
namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Index of the key frame at or before t, and the blend towards the next one.
std::pair<size_t, float> KeyAt(const std::vector<float>& times, float t) {
    // At or outside either end the nearest key is held without a blend, so the search below runs
    // only with t strictly between the first and last key.
    if (times.empty() || t <= times.front()) return {0, 0.0f};
    if (t >= times.back()) return {times.size() - 1, 0.0f};
    // The first key later than t is here neither the first key nor past the end, so hi - 1 is
    // valid. With times 0, 0.5 and 1 and t = 0.75, hi is 2, lo is 1 and the blend is 0.5.
    const size_t hi = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    const size_t lo = hi - 1;
    const float span = times[hi] - times[lo];
    return {lo, span > 0 ? (t - times[lo]) / span : 0.0f};
}

void Sample(const AnimationChannel& c, float t, ModelNode& node) {
    const size_t width = c.path == AnimationChannel::Path::Rotation ? 4 : 3;
    // A channel with too few values leaves the node at rest, and the pointers taken below stay
    // inside the array.
    if (c.times.empty() || c.values.size() < c.times.size() * width) return;
    auto [i, f] = KeyAt(c.times, t);
    const size_t j = std::min(i + 1, c.times.size() - 1);
    if (c.step) f = 0;
    const float* a = &c.values[i * width];
    const float* b = &c.values[j * width];
    if (c.path == AnimationChannel::Path::Rotation) {
        node.rotation = Quaternion::Slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, f);
        return;
    }
    const Vector3 va{a[0], a[1], a[2]}, vb{b[0], b[1], b[2]};
    const Vector3 v = va + (vb - va) * f;
    if (c.path == AnimationChannel::Path::Translation)
        node.translation = v;
    else
        node.scale = v;
}

std::vector<Matrix4> Globals(const std::vector<ModelNode>& nodes) {
    std::vector<Matrix4> out(nodes.size());
    // Parents are stored before their children, so the parent's matrix is already final when a
    // child multiplies it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ModelNode& n = nodes[i];
        const Matrix4 local = Matrix4::TRS(n.translation, n.rotation, n.scale);
        out[i] = n.parent >= 0 ? out[static_cast<size_t>(n.parent)] * local : local;
    }
    return out;
}

// A normal that blends away to almost nothing becomes up instead of being divided by zero.
Vector3 Normalized(Vector3 v) {
    const float len = v.magnitude();
    return len > 1e-12f ? v * (1.0f / len) : Vector3::up();
}

}  // namespace

int Model::FindNode(std::string_view n) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == n) return static_cast<int>(i);
    return -1;
}

const AnimationClip* Model::FindClip(std::string_view n) const {
    for (const AnimationClip& c : clips)
        if (SameNoCase(c.name, n)) return &c;
    return nullptr;
}

std::vector<Matrix4> Model::RestPose() const {
    return Globals(nodes);
}

std::vector<Matrix4> Model::Pose(const AnimationClip& clip, float seconds, bool loop) const {
    std::vector<ModelNode> posed = nodes;
    float t = std::max(seconds, 0.0f);
    // At 2.5 seconds, a clip of 1 second is sampled at 0.5 when looping and at 1 when held.
    if (clip.lengthSeconds > 0) t = loop ? std::fmod(t, clip.lengthSeconds) : std::min(t, clip.lengthSeconds);
    for (const AnimationChannel& c : clip.channels)
        if (c.node >= 0 && static_cast<size_t>(c.node) < posed.size())
            Sample(c, t, posed[static_cast<size_t>(c.node)]);
    return Globals(posed);
}

void Model::Append(const std::vector<Matrix4>& pose, const Matrix4& placement, Color tint, int index,
                   std::vector<RenderVertex>& out) const {
    if (index < 0 || static_cast<size_t>(index) >= primitives.size()) return;
    const ModelPrimitive& p = primitives[static_cast<size_t>(index)];
    const ModelMaterial* mat = p.material >= 0 && static_cast<size_t>(p.material) < materials.size()
                                   ? &materials[static_cast<size_t>(p.material)]
                                   : nullptr;
    const Color base = mat ? mat->color : Color::white();
    // Only the parts meant to show whose side a character is on take its colour.
    if (!mat || mat->name.rfind("Team", 0) != 0) tint = Color::white();
    // One skinning matrix per bind, placed in the world once.
    std::vector<Matrix4> skin(p.binds.size());
    // Read from the right: model space at rest to the node's space, then to the posed model, then
    // to the world. A bind whose node is not in the pose uses the identity.
    for (size_t b = 0; b < p.binds.size(); ++b) {
        const size_t node = static_cast<size_t>(p.binds[b].node);
        skin[b] = placement * (node < pose.size() ? pose[node] : Matrix4{}) * p.binds[b].inverseBind;
    }
    const Color colour{base.r * tint.r, base.g * tint.g, base.b * tint.b, base.a * tint.a};
    for (size_t v = 0; v < p.vertices.size(); ++v) {
        const RenderVertex& in = p.vertices[v];
        Vector3 pos{}, nrm{};
        for (int k = 0; k < 4; ++k) {
            const float w = p.weights[v][k];
            const size_t j = p.joints[v][k];
            if (w <= 0 || j >= skin.size()) continue;
            // Linear blend skinning: the result is the weighted sum of where each joint alone
            // would carry the vertex, for example 0.75 of one place plus 0.25 of another.
            pos = pos + skin[j].MultiplyPoint(in.position) * w;
            nrm = nrm + skin[j].MultiplyVector(in.normal) * w;
        }
        out.push_back(
            {pos,
             Normalized(nrm),
             in.uv,
             {in.color.r * colour.r, in.color.g * colour.g, in.color.b * colour.b, in.color.a * colour.a}});
    }
}

}  // namespace orva::engine
