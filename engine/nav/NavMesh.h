// NavMesh.h -- a world's navigation mesh: baked from static colliders, sampled, and searched for paths.
//
// The mesh is baked when a scene finishes loading (and, for a world whose navigation did not exist
// yet, at the first query after the load), from the non-trigger colliders without a body of every
// loaded scene. Bakes are cached for the process by a hash of the geometry and the settings,
// so loading the same map again (in this or another world) does not bake again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/core/World.h"

namespace orva::engine {

namespace detail {
struct NavImpl;
}

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2;
    float agentClimb = 0.4f;  // highest step the mesh climbs
    float agentSlope = 45;    // degrees
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    // Objects on these layers are not level geometry (players, their copies).
    uint32_t layerMask = ~((1u << 8) | (1u << 9));
};

// A way between two places of the mesh that its surface does not show (a ladder, a jump pad); agents cross
// it from start to end (and back when bidirectional). Each end must lie within radius of the mesh.
struct NavMeshLink {
    Vector3 start, end;
    float radius = 0.6f;
    bool bidirectional = true;
};

// Triangles in world space, three indices each, wound so that Cross(b - a, c - a) points out of the
// surface (as mesh colliders are authored); only upward faces can become walkable.
struct NavMeshGeometry {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    std::vector<NavMeshLink> links;
    // A box from its world corners; corner i is at +x when bit 0 of i is set, +y for bit 1, +z for bit 2.
    void AddBox(const Vector3 corners[8]);
    uint64_t Hash(const NavMeshBuildSettings& s) const;
};

struct NavMeshHit {
    Vector3 position;
    float distance = 0;
    bool hit = false;
};

enum class NavMeshPathStatus : uint8_t { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    void Clear() { corners.clear(), status = NavMeshPathStatus::PathInvalid; }
};

class NavMeshWorld {
  public:
    // The navigation of w, created on first use.
    static NavMeshWorld& Of(World& w);
    static NavMeshWorld& Current();

    explicit NavMeshWorld(World& w);
    ~NavMeshWorld();
    NavMeshWorld(const NavMeshWorld&) = delete;
    NavMeshWorld& operator=(const NavMeshWorld&) = delete;

    NavMeshBuildSettings& settings() { return settings_; }

    // Collects the static level geometry of every loaded scene and bakes (or takes from the cache).
    // False, with the mesh cleared, when there is no walkable geometry.
    bool BakeLoadedScenes();
    bool Bake(const NavMeshGeometry& geometry);
    // Bakes the loaded scenes when they changed since the last bake.
    void EnsureBaked();
    void Clear();
    bool hasMesh() const;
    // Bumped whenever the mesh changes; agents re-place themselves when it does.
    uint64_t generation() const { return generation_; }

    // The nearest mesh point within maxDistance of source. The mesh has one area, "Walkable", bit 0 of
    // areaMask; a mask without that bit finds nothing.
    static constexpr int AllAreas = -1;
    bool SamplePosition(Vector3 source, NavMeshHit* hit, float maxDistance, int areaMask = AllAreas);
    // Corners of the shortest path; partial when target cannot be reached (ends at the nearest point).
    bool CalculatePath(Vector3 source, Vector3 target, NavMeshPath& path);

    // Links of the loaded scenes, asked of the application at each bake (the engine knows no component that
    // makes one); one provider for the process.
    using LinkProvider = void (*)(World& world, std::vector<NavMeshLink>& out);
    static void SetLinkProvider(LinkProvider provider);
    // The geometry a bake of the loaded scenes would use (for tools and tests).
    NavMeshGeometry CollectGeometry() const;

    // Process-wide count of bakes actually run (cache misses), for tests and benchmarks.
    static uint64_t bakeCount();
    static void ClearCache();

    detail::NavImpl& impl() { return *impl_; }

  private:
    World& world_;
    NavMeshBuildSettings settings_;
    std::unique_ptr<detail::NavImpl> impl_;
    uint64_t generation_ = 0;
    std::vector<int> bakedScenes_;  // handles of the scenes the mesh was made from
    int loadListener_ = 0;
};

// Queries on the current world's navigation.
namespace NavMesh {
inline constexpr int AllAreas = NavMeshWorld::AllAreas;
inline bool SamplePosition(Vector3 source, NavMeshHit* hit, float maxDistance, int areaMask = AllAreas) {
    return NavMeshWorld::Current().SamplePosition(source, hit, maxDistance, areaMask);
}
inline bool CalculatePath(Vector3 source, Vector3 target, NavMeshPath& path) {
    return NavMeshWorld::Current().CalculatePath(source, target, path);
}
}  // namespace NavMesh

}  // namespace orva::engine
