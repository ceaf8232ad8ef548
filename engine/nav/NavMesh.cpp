// NavMesh.cpp -- baking with Recast, the process-wide bake cache, and Detour queries.
#include "engine/nav/NavMesh.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/nav/detail/DetourWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace orva::engine {

namespace {

using Blob = std::vector<unsigned char>;

// The mutex guards both the map and the counter. Blobs are shared and const, so a world that has
// taken one out can go on reading it without the lock, even after ClearCache empties the map.
struct BakeCache {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<const Blob>> byHash;
    uint64_t bakes = 0;
};

BakeCache& Cache() {
    static BakeCache c;
    return c;
}

// FNV-1a, folding the bytes into h, so calls can be chained and their order changes the result.
// Floats are hashed by representation: 0.0 and -0.0 give different keys.
void HashBytes(uint64_t& h, const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Recast's pipeline from triangles to Detour tile data; empty when nothing is walkable.
std::shared_ptr<const Blob> RunBake(const NavMeshGeometry& g, const NavMeshBuildSettings& s, Logger& log) {
    // Needs at least one vertex, which Bake ensures by turning away geometry without triangles.
    // The vertices are read as one packed float array, so Vector3 must stay three floats with
    // nothing between them.
    const float* verts = &g.vertices[0].x;
    int nverts = static_cast<int>(g.vertices.size());
    int ntris = static_cast<int>(g.triangles.size() / 3);
    const int* tris = g.triangles.data();

    // Recast wants the agent in whole cells, so height and radius round up and climb rounds down,
    // each to the cautious side. With the defaults, height 2 / 0.1 gives 20 cells, climb 0.4 / 0.1
    // gives 4, and radius 0.5 / 0.2 = 2.5 becomes 3, an effective margin of 0.6.
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region areas are counted in cells: at cell size 0.2, 64 cells cover 2.56 square units and
    // 400 cover 16.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6 * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The limit is 16,777,216 cells, a square of about 819 units a side at cell size 0.2. Widening
    // to 64 bits before multiplying keeps the product from overflowing int.
    if (cfg.width <= 0 || cfg.height <= 0 || static_cast<int64_t>(cfg.width) * cfg.height > 4096 * 4096) {
        log.Error("navigation bake refused: the level is too large for one tile");
        return nullptr;
    }

    rcContext ctx(false);
    // Frees the Recast objects on each way out of the function, including the early returns below.
    struct Owned {
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Owned() {
            rcFreeHeightField(hf);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } o;
    // Zero is Recast's unwalkable area. Marking only writes the triangles that are flat enough, so
    // the rest depend on this initial value.
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    bool ok = rcCreateHeightfield(&ctx, *o.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    if (ok) {
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
        ok = rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *o.hf, cfg.walkableClimb);
    }
    if (ok) {
        // The filters work on the solid heightfield and so must run before the compact one is
        // built from it. The low-obstacle filter goes first because it can mark spans walkable
        // that the ledge filter then has to rule out.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *o.hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *o.hf);
        // Each stage reads what the one before it produced, and && stops at the first failure.
        // Erosion by the agent radius comes before regions are built, so the polygons describe
        // where the agent's centre may be. The watershed regions need the distance field.
        ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf, *o.chf) &&
             rcErodeWalkableArea(&ctx, cfg.walkableRadius, *o.chf) && rcBuildDistanceField(&ctx, *o.chf) &&
             rcBuildRegions(&ctx, *o.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
             rcBuildContours(&ctx, *o.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *o.cset) &&
             rcBuildPolyMesh(&ctx, *o.cset, cfg.maxVertsPerPoly, *o.pmesh) &&
             rcBuildPolyMeshDetail(&ctx, *o.pmesh, *o.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                                   *o.dmesh);
    }
    if (!ok) {
        log.Error("navigation bake failed in Recast");
        return nullptr;
    }
    // An empty blob means the bake worked but found nothing walkable. Unlike the null returned for
    // failures, Bake caches it.
    if (o.pmesh->npolys == 0) return std::make_shared<const Blob>();
    // Recast leaves polygon flags at zero, and Detour's standard filter rejects a polygon that
    // shares no flag with its include mask, so without this step queries would find nothing.
    for (int i = 0; i < o.pmesh->npolys; ++i) {
        o.pmesh->flags[i] = o.pmesh->areas[i] == RC_WALKABLE_AREA ? detail::kWalkFlag : 0;
    }
    dtNavMeshCreateParams p{};
    p.verts = o.pmesh->verts;
    p.vertCount = o.pmesh->nverts;
    p.polys = o.pmesh->polys;
    p.polyAreas = o.pmesh->areas;
    p.polyFlags = o.pmesh->flags;
    p.polyCount = o.pmesh->npolys;
    p.nvp = o.pmesh->nvp;
    p.detailMeshes = o.dmesh->meshes;
    p.detailVerts = o.dmesh->verts;
    p.detailVertsCount = o.dmesh->nverts;
    p.detailTris = o.dmesh->tris;
    p.detailTriCount = o.dmesh->ntris;
    // These are world units again, not the cell counts held in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    rcVcopy(p.bmin, o.pmesh->bmin);
    rcVcopy(p.bmax, o.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    // Detour receives plain pointers into these vectors, so they are declared at function scope to
    // outlive the dtCreateNavMeshData call.
    std::vector<float> linkVerts, linkRadii;
    std::vector<unsigned char> linkDirs, linkAreas;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned int> linkIds;
    // The arrays run in parallel: link i owns six floats in linkVerts and one entry in each of the
    // others, and its user id is its index in g.links. Links get the same area and flag as ground,
    // so a filter that admits the ground admits them too.
    for (size_t i = 0; i < g.links.size(); ++i) {
        const NavMeshLink& l = g.links[i];
        linkVerts.insert(linkVerts.end(), {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
        linkRadii.push_back(l.radius);
        linkDirs.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
        linkAreas.push_back(RC_WALKABLE_AREA);
        linkFlags.push_back(detail::kWalkFlag);
        linkIds.push_back(static_cast<unsigned int>(i));
    }
    if (!g.links.empty()) {
        p.offMeshConVerts = linkVerts.data();
        p.offMeshConRad = linkRadii.data();
        p.offMeshConDir = linkDirs.data();
        p.offMeshConAreas = linkAreas.data();
        p.offMeshConFlags = linkFlags.data();
        p.offMeshConUserID = linkIds.data();
        p.offMeshConCount = static_cast<int>(g.links.size());
    }
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        log.Error("navigation bake failed: too many vertices for one tile");
        return nullptr;
    }
    // Copied so that the buffer allocated by Detour can go back through dtFree while the cache
    // keeps an ordinary vector.
    auto blob = std::make_shared<Blob>(data, data + size);
    dtFree(data);
    return blob;
}

// Box corners in world space from a local centre and half size.
void BoxCorners(const Transform* t, Vector3 center, Vector3 half, Vector3 out[8]) {
    // The bits of i choose the sides: i = 5 is +x, -y, +z, the order AddBox expects. Corners are
    // transformed one by one, so a rotated box keeps its rotation instead of growing into an
    // axis-aligned one.
    for (int i = 0; i < 8; ++i) {
        Vector3 local{center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                      center.z + ((i & 4) ? half.z : -half.z)};
        out[i] = t->TransformPoint(local);
    }
}

// Appends the collider's surface in world space. Spheres and capsules are approximated by their
// enclosing boxes, so the mesh sees flat tops and square corners there.
void AddCollider(NavMeshGeometry& g, const Collider* c) {
    const Transform* t = c->transform();
    Vector3 corners[8];
    switch (c->kind()) {
        case ColliderKind::Box:
            BoxCorners(t, c->center, static_cast<const BoxCollider*>(c)->size * 0.5f, corners);
            g.AddBox(corners);
            return;
        case ColliderKind::Mesh: {
            auto* m = static_cast<const MeshCollider*>(c);
            // Mesh indices are local to the collider, so they are shifted by the vertices already
            // collected: with base 8, triangle 0, 1, 2 becomes 8, 9, 10. It must be read before
            // the vertices are appended.
            int base = static_cast<int>(g.vertices.size());
            for (Vector3 v : m->vertices) g.vertices.push_back(t->TransformPoint(v));
            for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
                int a = m->triangles[i], b = m->triangles[i + 1], d = m->triangles[i + 2];
                int n = static_cast<int>(m->vertices.size());
                // Out-of-range indices are dropped here because Recast would use them to read the
                // vertex array unchecked.
                if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) continue;
                g.triangles.insert(g.triangles.end(), {base + a, base + b, base + d});
            }
            return;
        }
        case ColliderKind::Sphere: {
            float r = static_cast<const SphereCollider*>(c)->radius;
            BoxCorners(t, c->center, {r, r, r}, corners);
            g.AddBox(corners);
            return;
        }
        case ColliderKind::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            Vector3 half{cap->radius, cap->radius, cap->radius};
            // Half the length along the axis is never less than the radius. Radius 0.5 and height
            // 2 give half sizes 0.5, 1, 0.5 on the y axis; height 0.4 gives a cube of half size
            // 0.5. Directions other than 0 and 2 count as y.
            float along = std::max(cap->radius, cap->height * 0.5f);
            (cap->direction == 0 ? half.x : cap->direction == 2 ? half.z : half.y) = along;
            BoxCorners(t, c->center, half, corners);
            g.AddBox(corners);
            return;
        }
        case ColliderKind::Controller:
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------- geometry

void NavMeshGeometry::AddBox(const Vector3 c[8]) {
    // Each row walks around the edge of one face, so splitting it along the diagonal from its
    // first to its third corner gives two triangles that cover it.
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    Vector3 mid;
    for (int i = 0; i < 8; ++i) mid += c[i] / 8.0f;
    int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), c, c + 8);
    for (auto& f : faces) {
        Vector3 faceMid = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) / 4.0f;
        Vector3 n = Vector3::Cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]);
        // The winding is decided from the actual corners, since a mirroring transform reverses it.
        // If the listed order points towards the box centre, the second and fourth corners swap:
        // face 0, 2, 6, 4 is then emitted as 0, 4, 6 and 0, 6, 2.
        bool outward = Vector3::Dot(n, faceMid - mid) >= 0;
        int a = f[0], b = outward ? f[1] : f[3], d = f[2], e = outward ? f[3] : f[1];
        triangles.insert(triangles.end(), {base + a, base + b, base + d, base + a, base + d, base + e});
    }
}

// This is the key of the bake cache, so whatever affects the result of RunBake has to be included.
// The same level collected in a different order gets a different key and is baked again.
uint64_t NavMeshGeometry::Hash(const NavMeshBuildSettings& s) const {
    uint64_t h = 14695981039346656037ull;
    // Links are hashed field by field because the trailing bool leaves padding in the struct, and
    // its unspecified bytes could give equal links different keys.
    for (const NavMeshLink& l : links) {
        HashBytes(h, &l.start, sizeof(l.start));
        HashBytes(h, &l.end, sizeof(l.end));
        HashBytes(h, &l.radius, sizeof(l.radius));
        HashBytes(h, &l.bidirectional, sizeof(l.bidirectional));
    }
    // Hashed whole, which works while the settings consist of four-byte fields without padding. A
    // new field that introduces padding would need the treatment the links get.
    HashBytes(h, &s, sizeof(s));
    if (!vertices.empty()) HashBytes(h, vertices.data(), vertices.size() * sizeof(Vector3));
    if (!triangles.empty()) HashBytes(h, triangles.data(), triangles.size() * sizeof(int));
    return h;
}

// ---------------------------------------------------------------- world

NavMeshWorld& NavMeshWorld::Of(World& w) {
    // Creating the object bakes nothing; for scenes already loaded, the first query does that
    // through EnsureBaked.
    auto& slot = w.Static<std::unique_ptr<NavMeshWorld>>();
    if (!slot) slot = std::make_unique<NavMeshWorld>(w);
    return *slot;
}

NavMeshWorld& NavMeshWorld::Current() {
    World* w = World::Current();
    // Relied on not to return, since w is dereferenced next.
    if (!w) FailNoCurrentWorld("NavMeshWorld::Current");
    return Of(*w);
}

namespace {
// Handles come in the order of loadedScenes, and EnsureBaked compares the lists as sequences, so a
// changed order also counts as a change.
std::vector<int> LoadedHandles(World& w) {
    std::vector<int> handles;
    for (Scene* s : w.loadedScenes()) handles.push_back(s->handle());
    return handles;
}
}  // namespace

// The listener captures this, so the destructor has to remove it. Both ends run with the same
// world in scope.
NavMeshWorld::NavMeshWorld(World& w) : world_(w), impl_(std::make_unique<detail::NavImpl>()) {
    World::Scope scope(w);
    loadListener_ =
        SceneManager::AddSceneLoadedListener([this](Scene*, LoadSceneMode) { BakeLoadedScenes(); });
}

NavMeshWorld::~NavMeshWorld() {
    World::Scope scope(world_);
    SceneManager::RemoveSceneLoadedListener(loadListener_);
}

// Only the set of scenes is compared. Colliders moved or added within a loaded scene go unnoticed
// until BakeLoadedScenes is called.
void NavMeshWorld::EnsureBaked() {
    if (LoadedHandles(world_) != bakedScenes_) BakeLoadedScenes();
}

bool NavMeshWorld::hasMesh() const {
    return impl_->mesh != nullptr;
}

// Leaves bakedScenes_ alone, so clearing by itself does not make the next query bake again. The
// generation rises even if there was no mesh.
void NavMeshWorld::Clear() {
    impl_->Reset();
    ++generation_;
}

namespace {
// Shared by all worlds; null means no links. A new provider counts from the next collection on and
// leaves existing meshes as they are.
NavMeshWorld::LinkProvider gLinkProvider = nullptr;
}  // namespace

void NavMeshWorld::SetLinkProvider(LinkProvider provider) {
    gLinkProvider = provider;
}

NavMeshGeometry NavMeshWorld::CollectGeometry() const {
    NavMeshGeometry g;
    if (gLinkProvider) gLinkProvider(world_, g.links);
    for (Scene* scene : world_.loadedScenes()) {
        for (GameObject* root : scene->GetRootGameObjects()) {
            for (Collider* c : root->GetComponentsInChildren<Collider>()) {
                if (!c->isActiveAndEnabled() || c->isTrigger || c->kind() == ColliderKind::Controller)
                    continue;
                // A collider attached to a body may move, while the mesh is fixed once baked.
                if (c->attachedRigidbody()) continue;
                // One mask bit per layer: the default mask has bits 8 and 9 cleared, so an object
                // on layer 8 shifts down to a 0 and is skipped.
                if (!((settings_.layerMask >> c->gameObject()->layer()) & 1u)) continue;
                AddCollider(g, c);
            }
        }
    }
    return g;
}

bool NavMeshWorld::BakeLoadedScenes() {
    return Bake(CollectGeometry());
}

bool NavMeshWorld::Bake(const NavMeshGeometry& geometry) {
    // Clearing first means that each failing return below leaves no mesh rather than a stale one.
    Clear();
    // Recorded before the outcome is known, so a failed or empty bake is not repeated by
    // EnsureBaked at each query.
    bakedScenes_ = LoadedHandles(world_);
    if (geometry.triangles.empty()) return false;
    uint64_t key = geometry.Hash(settings_);
    std::shared_ptr<const Blob> blob;
    {
        // The lock covers only the lookup, and the slow bake runs outside it, so other worlds are
        // not held up. Two threads that miss on the same key both bake; the later one overwrites
        // the entry, and both are counted.
        BakeCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        auto it = cache.byHash.find(key);
        if (it != cache.byHash.end()) blob = it->second;
    }
    if (!blob) {
        blob = RunBake(geometry, settings_, world_.log());
        // Failures are not stored, so a later Bake of the same geometry tries again.
        if (!blob) return false;
        BakeCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        cache.byHash[key] = blob;
        ++cache.bakes;
    }
    if (blob->empty()) {
        world_.log().Warning("navigation mesh is empty: nothing walkable in the level");
        return false;
    }
    if (!impl_->Load(*blob)) {
        world_.log().Error("navigation mesh data could not be loaded");
        return false;
    }
    return true;
}

uint64_t NavMeshWorld::bakeCount() {
    BakeCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return cache.bakes;
}

// The bake count is kept, so a caller can clear the cache and still compare counts before and
// after.
void NavMeshWorld::ClearCache() {
    BakeCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.byHash.clear();
}

// ---------------------------------------------------------------- queries

bool NavMeshWorld::SamplePosition(Vector3 source, NavMeshHit* hit, float maxDistance, int areaMask) {
    // Must come before impl_->query is tested, as baking may be what creates it.
    EnsureBaked();
    if (hit) *hit = {};
    if (!(areaMask & 1)) return false;
    // Written as a negated >= so that a NaN distance is refused along with negative ones.
    if (!impl_->query || !(maxDistance >= 0) || !std::isfinite(source.x) || !std::isfinite(source.y) ||
        !std::isfinite(source.z))
        return false;
    // Caps the search box, which also turns an infinite maxDistance into a finite extent.
    float d = std::min(maxDistance, 1000.0f);
    float ext[3] = {d, d, d};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero reference when the box holds no polygon, so both are
    // checked.
    if (dtStatusFailed(impl_->query->findNearestPoly(&source.x, ext, &impl_->filter, &ref, nearest)) || !ref)
        return false;
    Vector3 p{nearest[0], nearest[1], nearest[2]};
    float dist = Vector3::Distance(p, source);
    // The search covers a box, but the promise is a radius. With maxDistance 2, a point offset by
    // 1.5 in x and z lies in the box at distance 2.12 and is rejected.
    if (dist > maxDistance) return false;
    if (hit) *hit = {p, dist, true};
    return true;
}

// The path is reset first, so old corners do not survive a failure. True includes partial paths; a
// caller that must reach the target has to check path.status.
bool NavMeshWorld::CalculatePath(Vector3 source, Vector3 target, NavMeshPath& path) {
    EnsureBaked();
    path.Clear();
    std::vector<dtPolyRef> polys;
    if (!impl_->FindPath(source, target, polys, path.corners, path.status)) return false;
    return path.status != NavMeshPathStatus::PathInvalid;
}

}  // namespace orva::engine
