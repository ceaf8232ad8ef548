// Layers.cpp -- the layer-name table and the project's physics settings.
#include "engine/physics/Layers.h"

#include <mutex>

namespace orva::engine {

namespace {

// The mutex guards names, which any thread may read or rename. The constructor needs no lock
// because it runs inside the static initialisation in Names.
struct LayerNames {
    std::mutex mutex;
    std::array<std::string, kLayerCount> names;
    LayerNames() {
        names[Layer::Default] = "Default";
        names[Layer::IgnoreRaycast] = "Ignore Raycast";
        names[Layer::Player] = "Player";
        names[Layer::Remote] = "Remote";
    }
};

LayerNames& Names() {
    static LayerNames n;
    return n;
}

// Must list the same layers that the LayerNames constructor fills in; SetLayerName relies on it to
// keep those names fixed.
bool BuiltIn(int layer) {
    return layer == Layer::Default || layer == Layer::IgnoreRaycast || layer == Layer::Player ||
           layer == Layer::Remote;
}

// A layer written as a number or a name.
int ReadLayer(const net::Value& v) {
    // A number outside 0 to 31 gives -1, the same answer as an unknown name, so Load has one
    // failure value to test.
    if (v.isNumber()) {
        int l = v.asInt(-1);
        return l >= 0 && l < kLayerCount ? l : -1;
    }
    if (auto* s = v.tryGet<std::string>()) return LayerMask::NameToLayer(*s);
    return -1;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    for (int i = 0; i < kLayerCount; ++i) {
        // Unnamed slots are skipped, so an empty name finds nothing instead of the first free
        // layer. If two layers share a name, the lower number wins.
        if (!n.names[i].empty() && n.names[i] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    // The string is copied out while the lock is still held, so a later rename cannot touch the
    // caller's result.
    return n.names[layer];
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t m = 0;
    for (auto name : names) {
        int l = NameToLayer(name);
        // The test keeps -1 out of the shift. Player and Remote give 1 << 8 | 1 << 9, which is
        // 768.
        if (l >= 0) m |= 1u << l;
    }
    return m;
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount || BuiltIn(layer)) return false;
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    n.names[layer] = std::move(name);
    return true;
}

PhysicsSettings::PhysicsSettings() {
    // The array starts as zeros, which would mean that no layers collide.
    collisionMatrix.fill(LayerMask::All);
}

bool PhysicsSettings::LayersCollide(int a, int b) const {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return false;
    return (collisionMatrix[a] >> b) & 1u;
}

void PhysicsSettings::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return;
    // Both rows change together to keep the matrix symmetric: ignoring layers 8 and 9 clears bit 9
    // of row 8 and bit 8 of row 9.
    if (ignore) {
        collisionMatrix[a] &= ~(1u << b);
        collisionMatrix[b] &= ~(1u << a);
    } else {
        collisionMatrix[a] |= 1u << b;
        collisionMatrix[b] |= 1u << a;
    }
}

// Settings are applied as they are read, so valid entries take effect even when others are
// reported. On success *error is overwritten with an empty string.
bool PhysicsSettings::Load(const net::Value& config, std::string* error) {
    if (!config.is<net::ValueTable>()) {
        if (error) *error = "physics settings must be a table";
        return false;
    }
    std::string problems;
    auto note = [&](const std::string& m) { problems += (problems.empty() ? "" : "; ") + m; };
    if (auto* g = config["gravity"].tryGet<net::ValueArray>(); g && g->size() == 3) {
        gravity = {(*g)[0].asFloat(), (*g)[1].asFloat(), (*g)[2].asFloat()};
    } else if (auto* v = config["gravity"].tryGet<net::Vec3Value>()) {
        gravity = *v;
    } else if (config.has("gravity")) {
        note("gravity must be three numbers");
    }
    if (config.has("queriesHitTriggers")) queriesHitTriggers = config["queriesHitTriggers"].asBool(true);
    // Names are read before ignoreCollisions, so a pair may use a name given in the same table.
    if (auto* layers = config["layers"].tryGet<net::ValueTable>()) {
        for (auto& [key, name] : *layers) {
            char* end = nullptr;
            long l = std::strtol(key.c_str(), &end, 10);
            // *end must be the terminator, so a key such as "10x" is refused although strtol reads
            // 10 from it.
            if (!end || *end || !name.is<std::string>() ||
                !LayerMask::SetLayerName(static_cast<int>(l), name.asString()))
                note("cannot name layer " + key);
        }
    }
    if (auto* pairs = config["ignoreCollisions"].tryGet<net::ValueArray>()) {
        for (auto& pair : *pairs) {
            auto* ab = pair.tryGet<net::ValueArray>();
            // Anything but a two-element array yields -1 and is reported like an unknown layer.
            int a = ab && ab->size() == 2 ? ReadLayer((*ab)[0]) : -1;
            int b = ab && ab->size() == 2 ? ReadLayer((*ab)[1]) : -1;
            if (a < 0 || b < 0) {
                note("unknown layer pair " + pair.debugString());
                continue;
            }
            IgnoreLayerCollision(a, b);
        }
    }
    if (error) *error = problems;
    return true;
}

PhysicsSettings& PhysicsSettings::Project() {
    static PhysicsSettings settings;
    return settings;
}

}  // namespace orva::engine
