// ModelLoader.cpp -- glTF 2.0 through tinygltf into Model: glTF is right-handed, the engine left-handed,
// so every position, direction and rotation is mirrored in x and triangle winding is reversed.
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/render/Model.h"

namespace orva::engine {
namespace {

constexpr size_t kMaxNodes = 1024;
// Applied to each primitive, both to the vertices it reads and to the vertices it has once its
// indices are expanded to three per triangle.
constexpr size_t kMaxVertices = 1u << 20;

// Images are read by the renderer from the file the model names; the loader only keeps the name.
bool KeepImageName(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
                   int, void*) {
    // Reporting success lets the parse go on without decoded pixels; ReadMaterials needs nothing
    // but the image's uri.
    return true;
}

Vector3 Mirror(Vector3 v) {
    return {-v.x, v.y, v.z};
}
// Mirroring in x keeps turns about x and reverses turns about y and z. A quarter turn about y that
// takes z to x must take z to -x afterwards, which is the quarter turn the other way, so y and z
// change sign and w stays.
Quaternion Mirror(Quaternion q) {
    return {q.x, -q.y, -q.z, q.w};
}
// S * M * S with S = diag(-1, 1, 1, 1).
Matrix4 Mirror(const Matrix4& m) {
    Matrix4 r = m;
    // Negates row 0 and column 0. Element (0, 0) lies in both, so its two sign changes cancel and
    // it is left alone. The x translation at (0, 3) flips just as a mirrored position does.
    for (int i = 0; i < 4; ++i) {
        if (i != 0) r.at(0, i) = -r.at(0, i);
        if (i != 0) r.at(i, 0) = -r.at(i, 0);
    }
    return r;
}

// The accessor's elements as floats, `width` per element; false when it does not fit its buffer.
bool ReadFloats(const tinygltf::Model& m, int index, int width, std::vector<float>& out) {
    // An attribute the mesh does not have arrives as -1 and ends here, so callers can treat
    // missing and unreadable data alike.
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) return false;
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) return false;
    const tinygltf::BufferView& view = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m.buffers.size()) return false;
    const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(view.buffer)].data;
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // The count is limited before anything is allocated, so a file cannot ask for an output of
    // arbitrary size.
    if (components != width || a.count > kMaxVertices * 4) return false;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (size <= 0) return false;
    const size_t element = static_cast<size_t>(size) * static_cast<size_t>(width);
    // A stride of zero means the elements are tightly packed: three floats then advance by 12
    // bytes, while interleaved vertices may advance by more.
    const size_t stride = view.byteStride ? view.byteStride : element;
    const size_t start = view.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a whole stride: three elements of 12 bytes at
    // stride 32 end at 2 * 32 + 12 = 76. That end is held against both the buffer and the view. An
    // empty accessor skips the test, because count - 1 would wrap around.
    if (a.count > 0 && (start + stride * (a.count - 1) + element > data.size() ||
                        a.byteOffset + stride * (a.count - 1) + element > view.byteLength))
        return false;
    out.resize(a.count * static_cast<size_t>(width));
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < width; ++c) {
            const unsigned char* p = &data[start + i * stride + static_cast<size_t>(c * size)];
            float v = 0;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied byte by byte because the offsets come from the file and the address
                    // need not be aligned for a float.
                    std::memcpy(&v, p, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    // Normalized integers stand for 0 to 1, so a weight stored as 51 becomes 0.2;
                    // without the flag a joint index of 7 stays 7.
                    v = a.normalized ? *p / 255.0f : *p;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, p, 2);
                    v = a.normalized ? s / 65535.0f : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t u;
                    std::memcpy(&u, p, 4);
                    // A float holds whole numbers exactly up to 16777216, well above kMaxVertices,
                    // so a usable index survives the conversion. Raising the vertex limit beyond
                    // that value would make neighbouring indices collide.
                    v = static_cast<float>(u);
                    break;
                }
                default:
                    // Other component types, such as signed bytes and shorts, are refused. The
                    // output has already been resized by then, so its contents count only when the
                    // result is true.
                    return false;
            }
            out[i * static_cast<size_t>(width) + static_cast<size_t>(c)] = v;
        }
    return true;
}

// Returns false so that a caller can record the reason and leave in one statement; the error
// pointer may be null.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Nodes in parents-first order; `order[gltfIndex]` is the model's index.
bool ReadNodes(const tinygltf::Model& m, Model& out, std::vector<int>& order, std::string* error) {
    if (m.nodes.size() > kMaxNodes) return Fail(error, "too many nodes");
    std::vector<int> parent(m.nodes.size(), -1);
    for (size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children) {
            // An entry other than -1 means the child has been claimed already, so a second parent,
            // or the same child listed twice, is refused.
            if (c < 0 || static_cast<size_t>(c) >= m.nodes.size() || parent[static_cast<size_t>(c)] != -1)
                return Fail(error, "node hierarchy is not a tree");
            parent[static_cast<size_t>(c)] = static_cast<int>(i);
        }
    order.assign(m.nodes.size(), -1);
    std::vector<size_t> queue;
    for (size_t i = 0; i < m.nodes.size(); ++i)
        if (parent[i] == -1) queue.push_back(i);
    // Breadth first from the roots: a child is queued only when its parent is handled, so
    // order[parent] is set before the child reads it. If node 0 is a child of 2 while 1 and 2 are
    // roots, the queue runs 1, 2, 0 and order becomes {2, 0, 1}. The queue grows during the loop,
    // so it is walked by index and not by iterator.
    for (size_t q = 0; q < queue.size(); ++q) {
        const size_t i = queue[q];
        const tinygltf::Node& n = m.nodes[i];
        ModelNode node;
        node.name = n.name;
        node.parent = parent[i] >= 0 ? order[static_cast<size_t>(parent[i])] : -1;
        // Parts the file leaves out have no entries here, and the node then keeps the defaults of
        // ModelNode.
        if (n.translation.size() == 3)
            node.translation =
                Mirror(Vector3{float(n.translation[0]), float(n.translation[1]), float(n.translation[2])});
        if (n.rotation.size() == 4)
            node.rotation = Mirror(Quaternion{float(n.rotation[0]), float(n.rotation[1]),
                                              float(n.rotation[2]), float(n.rotation[3])});
        // Scale is not mirrored: a factor along x is the same whichever way x points.
        if (n.scale.size() == 3) node.scale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
        order[i] = static_cast<int>(out.nodes.size());
        out.nodes.push_back(node);
        for (int c : n.children) queue.push_back(static_cast<size_t>(c));
    }
    // Each node of a closed loop has a parent, so none of them is ever queued and the total falls
    // short.
    if (out.nodes.size() != m.nodes.size()) return Fail(error, "node hierarchy has a cycle");
    return true;
}

void ReadMaterials(const tinygltf::Model& m, Model& out) {
    // Materials are added one for one in file order, so a glTF material index can be used in the
    // model unchanged.
    for (const tinygltf::Material& mat : m.materials) {
        ModelMaterial r;
        r.name = mat.name;
        const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4) r.color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        if (tex >= 0 && static_cast<size_t>(tex) < m.textures.size()) {
            const int image = m.textures[static_cast<size_t>(tex)].source;
            // Only a plain file name beside the model: a model never points elsewhere on the disk.
            if (image >= 0 && static_cast<size_t>(image) < m.images.size() &&
                IsSafeAssetName(m.images[static_cast<size_t>(image)].uri))
                r.texture = "models/" + m.images[static_cast<size_t>(image)].uri;
        }
        out.materials.push_back(r);
    }
    // Guarantees that material 0 exists, which ReadPrimitive falls back on when a primitive names
    // no valid material.
    if (out.materials.empty()) out.materials.push_back({"default", Color::white(), {}});
}

bool ReadPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& prim, int nodeIndex, int skinIndex,
                   const std::vector<int>& order, Model& out, std::string* error) {
    // Returning true skips this primitive without failing the rest of the model.
    if (prim.mode != TINYGLTF_MODE_TRIANGLES) return true;  // only triangles are drawn
    auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    std::vector<float> pos, nrm, uv, joints, weights, indices;
    if (!ReadFloats(m, attr("POSITION"), 3, pos)) return Fail(error, "a mesh has no readable positions");
    const size_t count = pos.size() / 3;
    if (count > kMaxVertices) return Fail(error, "a mesh has too many vertices");
    // Normals and texture coordinates are optional: a missing or mismatched set is dropped, and
    // the vertices get an up normal or zero coordinates.
    const bool hasNormals = ReadFloats(m, attr("NORMAL"), 3, nrm) && nrm.size() == pos.size();
    const bool hasUv = ReadFloats(m, attr("TEXCOORD_0"), 2, uv) && uv.size() == count * 2;
    // Skinning needs both joints and weights for each vertex. Otherwise the mesh is treated as
    // rigid and follows the node that holds it.
    const bool skinned = skinIndex >= 0 && ReadFloats(m, attr("JOINTS_0"), 4, joints) &&
                         ReadFloats(m, attr("WEIGHTS_0"), 4, weights) && joints.size() == count * 4 &&
                         weights.size() == count * 4;
    if (prim.indices >= 0) {
        std::vector<float> raw;
        if (!ReadFloats(m, prim.indices, 1, raw)) return Fail(error, "a mesh has unreadable indices");
        indices = std::move(raw);
    } else {
        // Without an index list, each three consecutive vertices form a triangle.
        for (size_t i = 0; i < count; ++i) indices.push_back(static_cast<float>(i));
    }
    // Vertices are written out once per index, so shared corners count each time. The rounding
    // leaves out an incomplete last triangle: 7 indices count as 6.
    if (indices.size() / 3 * 3 > kMaxVertices) return Fail(error, "a mesh has too many triangles");

    ModelPrimitive p;
    p.material =
        prim.material >= 0 && static_cast<size_t>(prim.material) < out.materials.size() ? prim.material : 0;
    if (skinned) {
        const tinygltf::Skin& skin = m.skins[static_cast<size_t>(skinIndex)];
        std::vector<float> ibm;
        const bool haveIbm =
            ReadFloats(m, skin.inverseBindMatrices, 16, ibm) && ibm.size() == skin.joints.size() * 16;
        // Joint slots are stored as uint8_t, so the binds stop at 255 and the highest slot is 254.
        for (size_t j = 0; j < skin.joints.size() && j < 255; ++j) {
            const int jn = skin.joints[j];
            if (jn < 0 || static_cast<size_t>(jn) >= order.size())
                return Fail(error, "a skin names a missing joint");
            ModelPrimitive::Bind b;
            b.node = order[static_cast<size_t>(jn)];
            // Both sides are column-major, so the 16 floats copy straight across. Without matrices
            // in the file the bind keeps the identity.
            if (haveIbm) std::copy_n(&ibm[j * 16], 16, b.inverseBind.m.begin());
            // Node and inverse bind must be mirrored alike: in (S * N * S) * (S * B * S) the inner
            // pair cancels and leaves S * (N * B) * S, the file's own skinning seen in the mirror.
            b.inverseBind = Mirror(b.inverseBind);
            p.binds.push_back(b);
        }
    } else {
        // A rigid mesh is stored in its node's own space, so one bind with an identity matrix and
        // full weight carries it along with the node.
        p.binds.push_back({order[static_cast<size_t>(nodeIndex)], Matrix4{}});
    }
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Reversed, because mirroring turns every triangle over.
        const size_t corner[3] = {size_t(indices[t]), size_t(indices[t + 2]), size_t(indices[t + 1])};
        // Checked before the attribute arrays are read, since a corner index comes straight from
        // the file.
        for (size_t i : corner)
            if (i >= count) return Fail(error, "a mesh index is out of range");
        for (size_t i : corner) {
            RenderVertex v;
            v.position = Mirror(Vector3{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]});
            v.normal =
                hasNormals ? Mirror(Vector3{nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]}) : Vector3::up();
            v.uv = hasUv ? Vector2{uv[i * 2], uv[i * 2 + 1]} : Vector2{};
            v.color = Color::white();
            p.vertices.push_back(v);
            std::array<uint8_t, 4> jv{0, 0, 0, 0};
            std::array<float, 4> wv{1, 0, 0, 0};
            if (skinned) {
                for (int k = 0; k < 4; ++k) {
                    const float ji = joints[i * 4 + size_t(k)];
                    // A joint outside the binds gets slot 0 with weight 0, which Model::Append
                    // skips, so the vertex is not pulled towards an unrelated joint.
                    jv[size_t(k)] = ji >= 0 && ji < p.binds.size() ? static_cast<uint8_t>(ji) : 0;
                    wv[size_t(k)] = ji >= 0 && ji < p.binds.size() ? weights[i * 4 + size_t(k)] : 0;
                }
            }
            p.joints.push_back(jv);
            p.weights.push_back(wv);
        }
    }
    out.primitives.push_back(std::move(p));
    return true;
}

bool ReadMeshes(const tinygltf::Model& m, const std::vector<int>& order, Model& out, std::string* error) {
    // Goes by node and not by mesh: a mesh used by two nodes is read twice, giving each node
    // primitives bound to it.
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        if (n.mesh < 0) continue;
        if (static_cast<size_t>(n.mesh) >= m.meshes.size()) return Fail(error, "a node names a missing mesh");
        // An invalid skin index makes the mesh rigid instead of failing the load.
        const int skin = n.skin >= 0 && static_cast<size_t>(n.skin) < m.skins.size() ? n.skin : -1;
        for (const tinygltf::Primitive& prim : m.meshes[static_cast<size_t>(n.mesh)].primitives)
            if (!ReadPrimitive(m, prim, static_cast<int>(i), skin, order, out, error)) return false;
    }
    return true;
}

void ReadClips(const tinygltf::Model& m, const std::vector<int>& order, Model& out) {
    for (const tinygltf::Animation& a : m.animations) {
        AnimationClip clip;
        clip.name = a.name;
        for (const tinygltf::AnimationChannel& ch : a.channels) {
            // A channel that cannot be used is left out while the rest of the clip still loads;
            // nothing in this function fails the model.
            if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= order.size()) continue;
            if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= a.samplers.size()) continue;
            const tinygltf::AnimationSampler& s = a.samplers[static_cast<size_t>(ch.sampler)];
            AnimationChannel c;
            c.node = order[static_cast<size_t>(ch.target_node)];
            c.step = s.interpolation == "STEP";
            int width = 3;
            if (ch.target_path == "rotation")
                c.path = AnimationChannel::Path::Rotation, width = 4;
            else if (ch.target_path == "translation")
                c.path = AnimationChannel::Path::Translation;
            else if (ch.target_path == "scale")
                c.path = AnimationChannel::Path::Scale;
            else
                continue;
            if (!ReadFloats(m, s.input, 1, c.times) || !ReadFloats(m, s.output, width, c.values)) continue;
            // Cubic spline samplers store two tangents beside each value, so ten rotation keys
            // bring 120 floats instead of 40 and the channel is dropped here.
            if (c.values.size() != c.times.size() * static_cast<size_t>(width)) continue;
            // KeyAt finds its key by binary search, which needs ascending times.
            if (!std::is_sorted(c.times.begin(), c.times.end())) continue;
            for (size_t k = 0; k < c.times.size(); ++k) {
                float* v = &c.values[k * static_cast<size_t>(width)];
                // The same sign changes as the Mirror overloads, so the keys match the mirrored
                // rest pose they replace. Scale keys stay as they are.
                if (c.path == AnimationChannel::Path::Rotation) v[1] = -v[1], v[2] = -v[2];
                if (c.path == AnimationChannel::Path::Translation) v[0] = -v[0];
            }
            // The clip lasts until the latest key of the channels kept; shorter channels hold
            // their last key until then.
            if (!c.times.empty()) clip.lengthSeconds = std::max(clip.lengthSeconds, c.times.back());
            clip.channels.push_back(std::move(c));
        }
        out.clips.push_back(std::move(clip));
    }
}

}  // namespace

std::unique_ptr<Model> LoadGltfModel(const std::filesystem::path& file, std::string* error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImageName, nullptr);
    tinygltf::Model m;
    std::string err, warn;
    if (!loader.LoadASCIIFromFile(&m, &err, &warn, file.string())) {
        if (error) *error = "cannot read " + file.string() + ": " + (err.empty() ? warn : err);
        return nullptr;
    }
    auto out = std::make_unique<Model>();
    out->name = file.stem().string();
    std::vector<int> order;
    if (!ReadNodes(m, *out, order, error)) return nullptr;
    // Materials come before meshes because ReadPrimitive checks its material index against them,
    // and nodes come first because meshes and clips need the order they produce.
    ReadMaterials(m, *out);
    if (!ReadMeshes(m, order, *out, error)) return nullptr;
    ReadClips(m, order, *out);
    return out;
}

const Model* FindModel(const std::filesystem::path& contentRoot, std::string_view name) {
    // Models are read-only once loaded, so every world of the process shares them.
    static std::mutex lock;
    // The map owns the models and no entry is removed, so a returned pointer stays valid while
    // other models are added.
    static std::map<std::string, std::unique_ptr<Model>, std::less<>> cache;
    if (!IsSafeAssetName(name)) {
        Log::Error("Model name refused: " + std::string(name));
        return nullptr;
    }
    const std::filesystem::path file = contentRoot / "models" / (std::string(name) + ".gltf");
    const std::string key = file.string();
    // Held during the load as well, so two threads asking for the same model cannot both load it.
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    std::string error;
    std::unique_ptr<Model> model = LoadGltfModel(file, &error);
    if (!model) Log::Error("Model could not be loaded: " + error);
    // A failed load is stored as null, so later requests for that file return at once without
    // reading it or logging again.
    return cache.emplace(key, std::move(model)).first->second.get();
}

}  // namespace orva::engine
