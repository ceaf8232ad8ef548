// Layers.h -- named object layers, layer masks and the project's physics settings (collision matrix).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/Vector3.h"
#include "net/Value.h"

namespace orva::engine {

inline constexpr int kLayerCount = 32;

// Layer numbers of the built-in layers; a project may name the others.
namespace Layer {
inline constexpr int Default = 0;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Player = 8;
inline constexpr int Remote = 9;
}  // namespace Layer

// A set of layers as bits; also the process-wide table of layer names.
struct LayerMask {
    uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(uint32_t v) : value(v) {}
    constexpr operator uint32_t() const { return value; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < kLayerCount && (value >> layer) & 1u;
    }

    static constexpr uint32_t All = 0xffffffffu;
    // Every layer but "Ignore Raycast": what a cast uses when no mask is given.
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << Layer::IgnoreRaycast);

    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    // Empty for an unnamed layer or a number out of range.
    static std::string LayerToName(int layer);
    // Mask of the named layers; unknown names are left out.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    // Names a project layer; false (and nothing changed) for a built-in or out-of-range layer.
    static bool SetLayerName(int layer, std::string name);
};

// Which triggers a query sees: the settings' default, never, or always.
enum class QueryTriggerInteraction : uint8_t { UseGlobal, Ignore, Collide };

// Project-wide physics configuration; each world's physics starts from a copy of Project().
struct PhysicsSettings {
    Vector3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    // Row i bit j: layers i and j collide (and report contacts). Symmetric; all on by default.
    std::array<uint32_t, kLayerCount> collisionMatrix{};

    PhysicsSettings();
    bool LayersCollide(int a, int b) const;
    void IgnoreLayerCollision(int a, int b, bool ignore = true);

    // Reads {"gravity": [x,y,z], "queriesHitTriggers": bool, "layers": {"10": "Water"},
    // "ignoreCollisions": [["Player", "Remote"], ...]}. Unknown layers are reported in *error and
    // skipped; false only when the value is not a table.
    bool Load(const net::Value& config, std::string* error = nullptr);

    // The settings new physics worlds copy; change it before creating worlds.
    static PhysicsSettings& Project();
};

}  // namespace orva::engine
