// DetourWorld.h -- the Detour objects behind a NavMeshWorld. Included by engine/nav sources and by
// benchmarks that measure against raw Detour; game code never includes it.
#pragma once

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/nav/NavMesh.h"

namespace orva::engine::detail {

// The filter below includes only polygons carrying this bit, so a polygon baked without it is
// never found or crossed.
inline constexpr unsigned short kWalkFlag = 1;
// Caps both the polygon path and its corners, and sizes the stack buffers. A path cut off here
// ends short of the target polygon, so FindPath reports it as partial.
inline constexpr int kMaxPathPolys = 512;
// Agents and path ends are looked for this far around the given point.
inline constexpr float kFindExtents[3] = {2, 4, 2};

// Owns the mesh and its query. Both stay null until Load succeeds; until then Nearest returns 0,
// which makes FindPath fail before it touches the query.
struct NavImpl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;

    NavImpl() {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    ~NavImpl() { Reset(); }
    // A copy would free the same Detour objects twice.
    NavImpl(const NavImpl&) = delete;
    NavImpl& operator=(const NavImpl&) = delete;

    // The query goes first because it points into the mesh. Both free calls accept null, so this
    // also suits a half-finished Load.
    void Reset() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
    }

    bool Load(const std::vector<unsigned char>& blob) {
        Reset();
        // The mesh takes over its tile data and releases it with Detour's allocator
        // (DT_TILE_FREE_DATA), so it gets its own copy and the caller keeps the blob.
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(blob.size()), DT_ALLOC_PERM));
        if (!data) return false;
        std::memcpy(data, blob.data(), blob.size());
        mesh = dtAllocNavMesh();
        if (!mesh || dtStatusFailed(mesh->init(data, static_cast<int>(blob.size()), DT_TILE_FREE_DATA))) {
            if (!mesh) dtFree(data);
            Reset();
            return false;
        }
        query = dtAllocNavMeshQuery();
        if (!query || dtStatusFailed(query->init(mesh, 2048))) {
            Reset();
            return false;
        }
        return true;
    }

    // Returns 0 and leaves onMesh untouched when nothing is found. Extents are half sizes: the
    // default {2, 4, 2} searches a box 4 wide, 8 high and 4 deep.
    dtPolyRef Nearest(Vector3 p, Vector3& onMesh, const float* extents = kFindExtents) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0;
        dtPolyRef ref = 0;
        float nearest[3];
        if (!query || dtStatusFailed(query->findNearestPoly(&p.x, extents, &filter, &ref, nearest))) return 0;
        // Detour also reports success when the box holds no polygon, so ref decides.
        if (ref) onMesh = {nearest[0], nearest[1], nearest[2]};
        return ref;
    }

    // Corners from start (on startRef) to end through polys.
    void Straighten(Vector3 start, Vector3 end, const std::vector<dtPolyRef>& polys,
                    std::vector<Vector3>& corners, std::vector<dtPolyRef>* links = nullptr) const {
        corners.clear();
        if (links) links->clear();
        if (polys.empty()) return;
        float pts[kMaxPathPolys * 3];
        unsigned char flags[kMaxPathPolys];
        dtPolyRef refs[kMaxPathPolys];
        int n = 0;
        // Reduces the polygon corridor to the points where the path bends, the start included as
        // first corner.
        query->findStraightPath(&start.x, &end.x, polys.data(), static_cast<int>(polys.size()), pts, flags,
                                refs, &n, kMaxPathPolys);
        for (int i = 0; i < n; ++i) {
            corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
            // Keeps links parallel to corners: with a link from the second of three corners to the
            // third, links holds 0, ref, 0.
            if (links) links->push_back((flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ? refs[i] : 0);
        }
    }

    // Plans from source to target; the end is clamped to the reachable part of the mesh.
    bool FindPath(Vector3 source, Vector3 target, std::vector<dtPolyRef>& polys,
                  std::vector<Vector3>& corners, NavMeshPathStatus& status, dtPolyRef startRef = 0,
                  std::vector<dtPolyRef>* links = nullptr) const {
        polys.clear();
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
        Vector3 start = source, end = target;
        // A caller that passes startRef skips the snap, so source must already lie on that
        // polygon.
        if (!startRef) startRef = Nearest(source, start);
        dtPolyRef endRef = Nearest(target, end);
        if (!startRef || !endRef) return false;
        dtPolyRef buf[kMaxPathPolys];
        int n = 0;
        dtStatus st = query->findPath(startRef, endRef, &start.x, &end.x, &filter, buf, &n, kMaxPathPolys);
        if (dtStatusFailed(st) || n == 0) return false;
        polys.assign(buf, buf + n);
        // When the target can't be reached, the path ends at the polygon that came closest, so its
        // last entry differs from endRef.
        bool partial = buf[n - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
        if (partial) {
            float closest[3];
            // Pulls the end onto that last polygon, so the final corner is a reachable point.
            if (dtStatusSucceed(query->closestPointOnPoly(buf[n - 1], &end.x, closest, nullptr)))
                end = {closest[0], closest[1], closest[2]};
        }
        Straighten(start, end, polys, corners, links);
        status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
        return !corners.empty();
    }
};

}  // namespace orva::engine::detail
