// Model.h -- a model asset: node hierarchy, skinned or rigid meshes, materials and animation clips,
// loaded from a glTF 2.0 file and converted to the engine's left-handed space.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/render/Matrix4.h"

namespace orva::engine {

// One vertex as every batch draws it.
struct RenderVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color color;
};

struct ModelNode {
    std::string name;
    int parent = -1;  // nodes are stored parents first
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
};

struct ModelMaterial {
    std::string name;
    Color color = Color::white();
    std::string texture;  // path relative to the content folder; empty for none
};

// Triangles of one material; each vertex follows up to four nodes of `binds` with weights.
struct ModelPrimitive {
    struct Bind {
        int node = 0;
        Matrix4 inverseBind;  // model space to the node's space at rest
    };
    int material = 0;
    std::vector<RenderVertex> vertices;          // three per triangle
    std::vector<std::array<uint8_t, 4>> joints;  // indices into binds
    std::vector<std::array<float, 4>> weights;
    std::vector<Bind> binds;
};

struct AnimationChannel {
    enum class Path { Translation, Rotation, Scale };
    int node = 0;
    Path path = Path::Rotation;
    bool step = false;          // step interpolation instead of linear
    std::vector<float> times;   // seconds, ascending
    std::vector<float> values;  // 3 or 4 per time
};

struct AnimationClip {
    std::string name;
    float lengthSeconds = 0;
    std::vector<AnimationChannel> channels;
};

struct Model {
    std::string name;
    std::vector<ModelNode> nodes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelPrimitive> primitives;
    std::vector<AnimationClip> clips;

    int FindNode(std::string_view name) const;  // -1 when none
    // Case-insensitive; nullptr when none.
    const AnimationClip* FindClip(std::string_view name) const;
    // Node transforms in model space at the rest pose, or posed by a clip at a time (looping or held).
    std::vector<Matrix4> RestPose() const;
    std::vector<Matrix4> Pose(const AnimationClip& clip, float seconds, bool loop) const;
    // Appends one primitive's triangles through a pose and a placement; materials named "Team..."
    // are tinted (the tint times the material colour), the others keep their colours.
    void Append(const std::vector<Matrix4>& pose, const Matrix4& placement, Color tint, int primitive,
                std::vector<RenderVertex>& out) const;
};

// Loads a glTF 2.0 file (.gltf with its buffers); nullptr with error set when it cannot be read or
// breaks a limit (indices out of range, more vertices or nodes than a model may have).
std::unique_ptr<Model> LoadGltfModel(const std::filesystem::path& file, std::string* error);

// Per-process cache of models under <content>/models/<name>.gltf; nullptr (logged once) on failure.
const Model* FindModel(const std::filesystem::path& contentRoot, std::string_view name);

}  // namespace orva::engine
