// Physics and navigation on the shipped maps, each figure next to the same work done directly on the
// Bullet or Recast/Detour objects (the cost of our layer) and, for rays, a brute-force test of every box.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/detail/DetourWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/BulletWorld.h"

using namespace orva::engine;
using Clock = std::chrono::steady_clock;

namespace {

// The types scenes and templates name, registered as a program's start-up does.
[[maybe_unused]] const bool kTypesRegistered = (orva::engine::RegisterEngineTypes(), true);

// Indexed by the benchmark argument: Arg(0) loads Harbor, Arg(1) Citadel. A map added here is
// measured only once the registrations at the end get a matching Arg.
const char* const kMaps[] = {"Harbor", "Citadel"};

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One loaded map in its own world.
struct MapWorld {
    World world{WorldOptions{"bench", 1, 0.02f, false}};
    explicit MapWorld(const char* name) {
        World::Scope scope(world);
        Assets::Of(world).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
        NavMeshWorld::Of(world);
        // A constructor has no benchmark state to report an error through, and every figure would
        // be meaningless on an empty world, so a failed load ends the program.
        if (!SceneManager::LoadSceneNow(world, name)) std::abort();
        // No frame is run before the queries start, so the colliders' transforms are handed to the
        // physics world by hand.
        PhysicsWorld::Of(world).SyncTransforms();
    }
};

struct Ray {
    Vector3 origin, dir;
};

// The fixed seed and the left-to-right order of braced initialisers give both maps, and each run
// of the same build, the same rays. Start points and directions come from one generator, so adding
// or reordering a draw changes every ray after it.
std::vector<Ray> MakeRays(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-30, 30), y(0.3f, 4), z(-14, 14), d(-1, 1);
    std::vector<Ray> rays(n);
    for (auto& r : rays) {
        r.origin = {x(rng), y(rng), z(rng)};
        // Scaling y to between -0.3 and 0.3 before normalising keeps most rays near level, so they
        // cross the map rather than end at once in the floor.
        r.dir = Vector3{d(rng), d(rng) * 0.3f, d(rng)}.normalized();
        // A direction left at zero length would give a ray that goes nowhere, so it is replaced by
        // the unit x axis.
        if (r.dir.sqrMagnitude() == 0) r.dir = {1, 0, 0};
    }
    return rays;
}

// ---------------------------------------------------------------- ray casts

// Bullet's closest-hit ray with only the trigger rule our query applies.
struct RawClosest : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    // This replaces Bullet's own group and mask test entirely: only objects flagged as having no
    // contact response are skipped. That pairs with the LayerMask::All and Ignore arguments on our
    // side; narrowing one without the other would make the hit counts differ.
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
};

// A box ready for the slab test: world-space centre, half extents with the scale already applied,
// and the inverse rotation that turns a world ray into the box's own axes.
struct BoxData {
    Vector3 center, half;
    Quaternion inverse;
};

// Gathers solid box colliders only. A solid collider of another shape would be hit by the two
// physics queries but not by the brute-force test, and would show up in hits_differ_from_brute.
std::vector<BoxData> AllBoxes(World& w) {
    std::vector<BoxData> out;
    for (BoxCollider* b : w.FindObjectsOfType<BoxCollider>()) {
        if (b->isTrigger) continue;
        Transform* t = b->transform();
        Vector3 s = t->lossyScale();
        out.push_back({t->TransformPoint(b->center), Vector3::Scale(b->size, s) * 0.5f,
                       Quaternion::Inverse(t->rotation())});
    }
    return out;
}

// Slab test against every box; the nearest entry distance, or infinity.
float BruteForce(const std::vector<BoxData>& boxes, const Ray& ray, float maxDistance) {
    float best = INFINITY;
    for (const BoxData& b : boxes) {
        // Moving the ray into the box's frame reduces the test to three axis-aligned slabs. A
        // rotation keeps lengths, so distances along the local ray are still world distances and
        // can be compared between boxes.
        Vector3 o = b.inverse * (ray.origin - b.center);
        Vector3 d = b.inverse * ray.dir;
        float tmin = 0, tmax = maxDistance;
        // The axis loop reads x, y and z through one pointer, which relies on Vector3 holding them
        // as three consecutive floats in that order.
        const float* op = &o.x;
        const float* dp = &d.x;
        const float* hp = &b.half.x;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            // A ray almost parallel to this pair of faces would divide by nearly zero. It either
            // lies between the faces, and the axis sets no limit, or outside them, and the box is
            // missed.
            if (std::fabs(dp[a]) < 1e-8f) {
                miss = op[a] < -hp[a] || op[a] > hp[a];
                continue;
            }
            // Distances to the two faces of this axis. With a local origin of -5, direction 1 and
            // half extent 2 they are 3 and 7, so the ray is inside the slab from 3 to 7. The box
            // is hit only if the intervals of all three axes overlap.
            float t1 = (-hp[a] - op[a]) / dp[a], t2 = (hp[a] - op[a]) / dp[a];
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
            miss = tmin > tmax;
        }
        // A ray that starts inside a box keeps tmin at 0 and does not count as a hit: from the
        // centre of a box with half extent 2, t1 is -2 and t2 is 2, so tmin never rises.
        if (!miss && tmin > 0 && tmin < best) best = tmin;
    }
    return best;
}

// Casts the same 2,000 rays three ways in each iteration and sums the time of each way separately.
// Only our layer's time becomes the benchmark's reported time; the other two appear in the
// counters alone.
void BM_Raycast(benchmark::State& state) {
    MapWorld map(kMaps[state.range(0)]);
    World::Scope scope(map.world);
    PhysicsWorld& physics = PhysicsWorld::Of(map.world);
    btCollisionWorld& raw = physics.impl().world;
    std::vector<BoxData> boxes = AllBoxes(map.world);
    std::vector<Ray> rays = MakeRays(2000);
    const float len = 100;
    double ours = 0, bullet = 0, brute = 0;
    int64_t disagree = 0, disagreeBrute = 0;
    for (auto _ : state) {
        int oursHits = 0, rawHits = 0, bruteHits = 0;
        auto t0 = Clock::now();
        for (const Ray& r : rays)
            oursHits += physics.Raycast(r.origin, r.dir, nullptr, len, LayerMask::All,
                                        QueryTriggerInteraction::Ignore);
        const double oursNow = Seconds(t0);
        ours += oursNow;
        t0 = Clock::now();
        for (const Ray& r : rays) {
            // Bullet takes two end points instead of a direction and a length, so the conversion
            // is timed as part of its share.
            btVector3 from = detail::ToBt(r.origin), to = detail::ToBt(r.origin + r.dir * len);
            RawClosest cb(from, to);
            raw.rayTest(from, to, cb);
            rawHits += cb.hasHit();
        }
        bullet += Seconds(t0);
        t0 = Clock::now();
        for (const Ray& r : rays) bruteHits += std::isfinite(BruteForce(boxes, r, len));
        brute += Seconds(t0);
        // Compares the number of hits per set of rays, not ray by ray: one extra hit and one
        // missing hit in the same set cancel out to 0.
        disagree += std::abs(oursHits - rawHits);
        disagreeBrute += std::abs(oursHits - bruteHits);
        state.SetIterationTime(oursNow);  // this iteration's own time of our layer, not a running total
    }
    double n = double(state.iterations()) * double(rays.size());
    state.counters["orva_rays_per_s"] = n / ours;
    state.counters["bullet_rays_per_s"] = n / bullet;
    state.counters["brute_rays_per_s"] = n / brute;
    // A ratio of times, so above 1 our layer is slower. The brute-force counter below is the other
    // way up: above 1 our layer is faster.
    state.counters["orva_cost_vs_bullet"] = ours / bullet;  // aim: at most 1.2
    state.counters["orva_speed_vs_brute"] = brute / ours;
    state.counters["boxes"] = double(boxes.size());
    state.counters["hits_differ_from_bullet"] = double(disagree);
    // Per set of rays: one ray per map starts about 1 cm outside a box face and enters it at a grazing
    // angle; Bullet's convex ray test reports no hit there, the slab test a hit (see bench/README.md).
    state.counters["hits_differ_from_brute"] = double(disagreeBrute) / double(state.iterations());
    state.SetLabel(kMaps[state.range(0)]);
}

// ---------------------------------------------------------------- character controller

void BM_CharacterMove(benchmark::State& state) {
    MapWorld map(kMaps[state.range(0)]);
    World::Scope scope(map.world);
    PhysicsWorld& physics = PhysicsWorld::Of(map.world);
    GameObject* go = map.world.CreateGameObject("Walker");
    go->setLayer(Layer::Player);
    const Vector3 start{-14, 1.1f, -8};
    go->transform()->setPosition(start);
    auto* cc = go->AddComponent<CharacterController>();
    physics.SyncTransforms();

    // The same capsule on Bullet's own kinematic controller, in a plain world holding the same level.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    // Bullet fills a ghost object's list of overlapping objects through this callback. It must be
    // in place before the ghost is added, or the controller would find nothing to collide with.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btCollisionWorld raw(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btCollisionObject>> copies;
    btCollisionObjectArray& objects = physics.impl().world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* o = objects[i];
        if (o->getCollisionFlags() &
            (btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT))
            continue;
        auto copy = std::make_unique<btCollisionObject>();
        // The shape is shared, not copied, and stays owned by the map's world. That world is
        // declared first in this function and so outlives these copies.
        copy->setCollisionShape(o->getCollisionShape());
        copy->setWorldTransform(o->getWorldTransform());
        copy->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // The mask is every group except static, so level pieces are never paired with each other,
        // only with the walker.
        raw.addCollisionObject(copy.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        copies.push_back(std::move(copy));
    }
    // Bullet measures a capsule's height between the centres of its end spheres, while ours
    // includes the caps. A height of 2 with radius 0.5 gives 1 here.
    btCapsuleShape capsule(cc->radius, cc->height - 2 * cc->radius);
    btPairCachingGhostObject ghost;
    ghost.setCollisionShape(&capsule);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::ToBt(start)));
    raw.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                           btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    btKinematicCharacterController bulletCc(&ghost, &capsule, cc->stepOffset, btVector3(0, 1, 0));
    bulletCc.setMaxSlope(cc->slopeLimit * Mathf::Deg2Rad);

    const float dt = 0.02f;
    const int moves = 500;
    double ours = 0, bullet = 0;
    for (auto _ : state) {
        // Both walkers go back to the same start in each iteration, outside the timed part, so
        // every iteration repeats the same walk.
        go->transform()->setPosition(start);
        bulletCc.warp(detail::ToBt(start));
        auto t0 = Clock::now();
        for (int i = 0; i < moves; ++i) {
            float a = float(i) * 0.05f;  // a wandering walk that meets walls and cover
            // At speed 6 a step covers 0.12 units, plus a steady drift along z and 0.2 units down
            // to keep the walker on the ground. Over 500 steps the angle runs to 24.95 radians,
            // about four turns.
            cc->Move(Vector3{std::cos(a), 0, std::sin(a) + 0.3f} * (6 * dt) + Vector3{0, -10 * dt, 0});
        }
        const double oursNow = Seconds(t0);
        ours += oursNow;
        t0 = Clock::now();
        for (int i = 0; i < moves; ++i) {
            float a = float(i) * 0.05f;
            // The walk direction is a displacement per step, hence the factor dt. It has no
            // downward part because Bullet's controller applies its own gravity.
            bulletCc.setWalkDirection(btVector3(std::cos(a), 0, std::sin(a) + 0.3f) * (6 * dt));
            // Nothing steps this plain collision world, so its bounds and contact pairs are
            // refreshed by hand before each move; the controller reads them to push itself out of
            // walls.
            raw.updateAabbs();
            raw.getDispatcher()->dispatchAllCollisionPairs(raw.getBroadphase()->getOverlappingPairCache(),
                                                           raw.getDispatchInfo(), raw.getDispatcher());
            bulletCc.updateAction(&raw, dt);
        }
        bullet += Seconds(t0);
        state.SetIterationTime(oursNow);  // this iteration's own time of our layer, not a running total
    }
    double n = double(state.iterations()) * moves;
    // The copies and the ghost are destroyed before the raw world, whose destructor walks the
    // objects it still holds, so they must be taken out first.
    raw.removeCollisionObject(&ghost);
    for (auto& c : copies) raw.removeCollisionObject(c.get());
    state.counters["orva_moves_per_s"] = n / ours;
    state.counters["bullet_moves_per_s"] = n / bullet;
    state.counters["orva_cost_vs_bullet"] = ours / bullet;
    state.SetLabel(kMaps[state.range(0)]);
}

// ---------------------------------------------------------------- navigation

// The bake our layer runs, written straight against Recast and Detour.
bool RawBake(const NavMeshGeometry& g, const NavMeshBuildSettings& s, dtNavMesh*& out) {
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Recast wants these limits in whole cells. Height and radius round up and climb rounds down,
    // so rounding never lets the agent through a tighter place: height 1.9 with cell height 0.2
    // gives 10, climb 0.5 gives 2.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region sizes are counted in cells: 64 is a patch of 8 by 8, 400 one of 20 by 20.
    cfg.minRegionArea = 64;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6 * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    // Reads the vertices as one packed float array, so the geometry must hold at least one vertex.
    const float* v = &g.vertices[0].x;
    int nv = int(g.vertices.size()), nt = int(g.triangles.size() / 3);
    rcCalcBounds(v, nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pm = rcAllocPolyMesh();
    rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, v, nv, g.triangles.data(), nt, areas.data());
    rcRasterizeTriangles(&ctx, v, nv, g.triangles.data(), areas.data(), nt, *hf, cfg.walkableClimb);
    // The three filters work on the solid heightfield and must run before it is compacted, because
    // the compact form keeps only the spans still marked walkable.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    // Shrinks the walkable area by the agent's radius before regions are formed, so path queries
    // can treat the agent as a point.
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
    rcBuildPolyMeshDetail(&ctx, *pm, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm);
    // Detour's filter accepts a polygon only if its flags share a bit with the include mask. Left
    // at zero, no polygon could be used in a path.
    for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = 1;
    dtNavMeshCreateParams p{};
    p.verts = pm->verts, p.vertCount = pm->nverts, p.polys = pm->polys, p.polyAreas = pm->areas;
    p.polyFlags = pm->flags, p.polyCount = pm->npolys, p.nvp = pm->nvp;
    p.detailMeshes = dm->meshes, p.detailVerts = dm->verts, p.detailVertsCount = dm->nverts;
    p.detailTris = dm->tris, p.detailTriCount = dm->ntris;
    // Detour takes these in world units, unlike the cell counts given to Recast above.
    p.walkableHeight = s.agentHeight, p.walkableRadius = s.agentRadius, p.walkableClimb = s.agentClimb;
    rcVcopy(p.bmin, pm->bmin);
    rcVcopy(p.bmax, pm->bmax);
    p.cs = cfg.cs, p.ch = cfg.ch, p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    bool ok = dtCreateNavMeshData(&p, &data, &size);
    // The tile data is a buffer of its own, so the Recast stages can be freed here whether or not
    // it was created.
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pm);
    rcFreePolyMeshDetail(dm);
    if (!ok) return false;
    out = dtAllocNavMesh();
    // With this flag the mesh frees the tile buffer along with itself, so the caller has only the
    // mesh to release.
    return dtStatusSucceed(out->init(data, size, DT_TILE_FREE_DATA));
}

void BM_NavBake(benchmark::State& state) {
    MapWorld map(kMaps[state.range(0)]);
    World::Scope scope(map.world);
    NavMeshWorld& nav = NavMeshWorld::Of(map.world);
    double ours = 0, direct = 0;
    for (auto _ : state) {
        // Without this, later iterations could reuse an earlier bake and time a look-up instead.
        NavMeshWorld::ClearCache();
        auto t0 = Clock::now();
        if (!nav.BakeLoadedScenes()) state.SkipWithError("bake failed");
        const double oursNow = Seconds(t0);
        ours += oursNow;
        // Collected outside both timings, so the direct figure covers Recast and Detour alone
        // while ours includes the collection.
        NavMeshGeometry g = nav.CollectGeometry();
        t0 = Clock::now();
        dtNavMesh* mesh = nullptr;
        if (!RawBake(g, nav.settings(), mesh)) state.SkipWithError("raw bake failed");
        direct += Seconds(t0);
        dtFreeNavMesh(mesh);
        state.SetIterationTime(oursNow);  // this iteration's own time of our layer, not a running total
    }
    double n = double(state.iterations());
    state.counters["orva_bake_ms"] = 1000 * ours / n;  // geometry collection and hashing included
    state.counters["recast_bake_ms"] = 1000 * direct / n;
    state.counters["orva_cost_vs_recast"] = ours / direct;
    state.SetLabel(kMaps[state.range(0)]);
}

void BM_PathQuery(benchmark::State& state) {
    MapWorld map(kMaps[state.range(0)]);
    World::Scope scope(map.world);
    NavMeshWorld& nav = NavMeshWorld::Of(map.world);
    nav.EnsureBaked();
    detail::NavImpl& impl = nav.impl();
    // Pairs of mesh points spread over the map.
    std::vector<std::pair<Vector3, Vector3>> pairs;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-30, 30), z(-14, 14);
    // A pair is kept only if both points find mesh within 1 unit. The loop ends only at 500 pairs,
    // so the map needs mesh near height 0 inside the sampled range.
    while (pairs.size() < 500) {
        NavMeshHit a, b;
        if (nav.SamplePosition({x(rng), 0, z(rng)}, &a, 1) && nav.SamplePosition({x(rng), 0, z(rng)}, &b, 1))
            pairs.emplace_back(a.position, b.position);
    }
    NavMeshPath path;
    double ours = 0, direct = 0;
    int64_t corners = 0, rawCorners = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (auto& [a, b] : pairs) {
            nav.CalculatePath(a, b, path);
            corners += int64_t(path.corners.size());
        }
        const double oursNow = Seconds(t0);
        ours += oursNow;
        t0 = Clock::now();
        for (auto& [a, b] : pairs) {
            dtPolyRef sr = 0, er = 0, polys[detail::kMaxPathPolys], refs[detail::kMaxPathPolys];
            float sp[3], ep[3], pts[detail::kMaxPathPolys * 3];
            unsigned char flags[detail::kMaxPathPolys];
            int n = 0, m = 0;
            // The direct query in three steps: snap both ends to the mesh, find the chain of
            // polygons between them, then pull it straight into corners. Each step feeds the next,
            // so the order is fixed.
            impl.query->findNearestPoly(&a.x, detail::kFindExtents, &impl.filter, &sr, sp);
            impl.query->findNearestPoly(&b.x, detail::kFindExtents, &impl.filter, &er, ep);
            impl.query->findPath(sr, er, sp, ep, &impl.filter, polys, &n, detail::kMaxPathPolys);
            impl.query->findStraightPath(sp, ep, polys, n, pts, flags, refs, &m, detail::kMaxPathPolys);
            rawCorners += m;
        }
        direct += Seconds(t0);
        state.SetIterationTime(oursNow);  // this iteration's own time of our layer, not a running total
    }
    double n = double(state.iterations()) * double(pairs.size());
    state.counters["orva_paths_per_s"] = n / ours;
    state.counters["detour_paths_per_s"] = n / direct;
    state.counters["orva_cost_vs_detour"] = ours / direct;
    // Compares corner totals over all iterations, so 0 means equal sums, not identical paths.
    state.counters["corner_mismatch"] = double(std::abs(corners - rawCorners));
    state.SetLabel(kMaps[state.range(0)]);
}

}  // namespace

// Manual time makes the reported figure come from SetIterationTime alone. The fixed iteration
// counts bound the run, since the comparison work in each iteration is not part of that time.
BENCHMARK(BM_Raycast)->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharacterMove)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavBake)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathQuery)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
