// The master's frame with 16 bots against the same room without bots, and the path queries bots make through
// the navigation agent against the same Detour calls made directly. See bench/README.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "bench/support/CountingNew.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/detail/DetourWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/GameTypes.h"
#include "tests/scenarios/bots/BotCluster.h"

namespace {

using namespace orva;
using Clock = std::chrono::steady_clock;

const char* const kMaps[] = {"Harbor", "Citadel"};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One peer, the master, in a 16-place team room: arg 1 with the room's bots, arg 0 with none. The relay's
// step is untimed; only the master's frame is.
void BM_MasterFrame(benchmark::State& state) {
    const char* map = kMaps[state.range(0)];
    const bool bots = state.range(1) != 0;
    test::BotRoom room{map, "TDM", 16, 3600, bots};
    test::BotCluster c(1, room);
    c.Open();
    c.Step(8);  // bots spawn, pick targets and start fighting
    engine::World& master = c.world(0);
    long allocations = 0;
    for (auto _ : state) {
        c.net().network().advance(1000.0 / 30);
        c.net().server().update(static_cast<int64_t>(c.net().network().nowMs()));
        long before = gAllocations.load();
        auto start = Clock::now();
        master.Frame(1.0f / 30);
        state.SetIterationTime(Seconds(start));
        allocations += gAllocations.load() - before;
    }
    state.counters["bots_alive"] = static_cast<double>(c.Bots(0).size());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetLabel(std::string(map) + (bots ? " 16 bots" : " no bots"));
}

// 500 paths between random mesh points, each planned as a bot plans it: the agent stands at the start and
// is given the end (NavMeshAgent::SetDestination). The baseline makes the agent's Detour calls directly: the
// end's nearest polygon, the polygon path from the start's polygon and the straight path. Starts are placed
// untimed on both sides.
void BM_BotPathQuery(benchmark::State& state) {
    const char* map = kMaps[state.range(0)];
    test::BotCluster c(1, test::BotRoom{map, "TDM", 2, 3600, false});
    c.Open();
    engine::World& w = c.world(0);
    engine::World::Scope scope(w);
    engine::NavMeshWorld& nav = engine::NavMeshWorld::Of(w);
    if (!nav.hasMesh()) nav.BakeLoadedScenes();  // as the autopilot does: a world whose bake found no level yet
    engine::detail::NavImpl& impl = nav.impl();
    auto* agent = w.CreateGameObject("bench agent")->AddComponent<engine::NavMeshAgent>();

    std::vector<std::pair<engine::Vector3, engine::Vector3>> pairs;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-30, 30), z(-14, 14);
    for (int tries = 0; pairs.size() < 500; ++tries) {
        if (tries > 100000) {
            state.SkipWithError("no navigation mesh on the map");
            return;
        }
        engine::NavMeshHit a, b;
        if (nav.SamplePosition({x(rng), 0, z(rng)}, &a, 1) && nav.SamplePosition({x(rng), 0, z(rng)}, &b, 1))
            pairs.emplace_back(a.position, b.position);
    }
    double ours = 0, direct = 0;
    int64_t corners = 0, rawCorners = 0;
    for (auto _ : state) {
        double iteration = ours + direct;
        for (auto& [a, b] : pairs) {
            if (!agent->Warp(a)) std::abort();
            auto t0 = Clock::now();
            agent->SetDestination(b);
            ours += Seconds(t0);
            corners += static_cast<int64_t>(agent->path().size());
        }
        for (auto& [a, b] : pairs) {
            dtPolyRef sr = 0, er = 0, polys[engine::detail::kMaxPathPolys], refs[engine::detail::kMaxPathPolys];
            float sp[3], ep[3], pts[engine::detail::kMaxPathPolys * 3];
            unsigned char flags[engine::detail::kMaxPathPolys];
            int n = 0, m = 0;
            impl.query->findNearestPoly(&a.x, engine::detail::kFindExtents, &impl.filter, &sr, sp);
            auto t0 = Clock::now();
            impl.query->findNearestPoly(&b.x, engine::detail::kFindExtents, &impl.filter, &er, ep);
            impl.query->findPath(sr, er, sp, ep, &impl.filter, polys, &n, engine::detail::kMaxPathPolys);
            impl.query->findStraightPath(sp, ep, polys, n, pts, flags, refs, &m, engine::detail::kMaxPathPolys);
            direct += Seconds(t0);
            rawCorners += m;
        }
        state.SetIterationTime(ours + direct - iteration);
    }
    double n = static_cast<double>(state.iterations()) * static_cast<double>(pairs.size());
    state.counters["agent_paths_per_s"] = n / ours;
    state.counters["detour_paths_per_s"] = n / direct;
    state.counters["agent_cost_vs_detour"] = ours / direct;
    state.counters["corner_mismatch"] = static_cast<double>(std::abs(corners - rawCorners));
    state.SetLabel(map);
}

}  // namespace

BENCHMARK(BM_MasterFrame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(900)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BotPathQuery)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // As the program's start-up does: without the game's types a scene loads empty.
    orva::game::RegisterGameTypes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
