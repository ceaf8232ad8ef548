// Per-frame dispatch of 1,000 registered game components through the scene's update dispatcher,
// next to a plain loop of virtual calls, with allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/support/CountingNew.h"
#include "bench/support/Interleaved.h"
#include "bench/support/PlainLoop.h"
#include "engine/EngineTypes.h"
#include "engine/core/World.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_UpdateManager.h"

namespace {

// The types scenes and templates name, registered as a program's start-up does.
[[maybe_unused]] const bool kTypesRegistered = (orva::engine::RegisterEngineTypes(), true);

using namespace orva;

constexpr float kFrameSeconds = 1.0f / 60.0f;

class Ticking : public game::vg_GameComponent {
  public:
    int ticks = 0;
    void OnUpdate() override { benchmark::DoNotOptimize(++ticks); }
};

// Every tick, so each walk of a frame has 1,000 receivers.
class AllTicks : public Ticking {
  public:
    void OnFixedUpdate() override { benchmark::DoNotOptimize(++ticks); }
    void OnLateUpdate() override { benchmark::DoNotOptimize(++ticks); }
    void OnSlowUpdate() override { benchmark::DoNotOptimize(++ticks); }
};


// The baseline's objects live as long as the benchmark, allocated like the components.
struct PlainWalks {
    std::vector<std::unique_ptr<bench::PlainObject>> objects;
    int walks;
    PlainWalks(int n, int walksPerStep) : objects(bench::MakePlainObjects(n)), walks(walksPerStep) {}
    void operator()() {
        for (int w = 0; w < walks; ++w)
            for (auto& o : objects) o->Update();
    }
};

engine::WorldOptions Quiet() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

// Times `step` against `walksPerStep` walks of the plain loop over n objects.
template <class Step>
void Measure(benchmark::State& state, int n, int walksPerStep, Step step) {
    PlainWalks plain(n, walksPerStep);
    orva::bench::Interleaved(state, "plain_virtual_loop", step, plain);
}

// The dispatcher's regular walk alone: 1,000 OnUpdate calls.
void BM_DispatchUpdateWalk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World w(Quiet());
    engine::World::Scope scope(w);
    auto* manager = w.CreateGameObject("UpdateManager")->AddComponent<game::vg_UpdateManager>();
    for (int i = 0; i < n; ++i) w.CreateGameObject("c")->AddComponent<Ticking>();
    w.Frame(kFrameSeconds);  // the manager's first frame
    Measure(state, n, 1, [&] { manager->Update(); });
}
BENCHMARK(BM_DispatchUpdateWalk)->Arg(1000);

// Whole frames of a world whose 1,000 game components override all four ticks (slow tick every 0.5 s).
void BM_FrameWithGameComponents(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World w(Quiet());
    {
        engine::World::Scope scope(w);
        w.CreateGameObject("UpdateManager")->AddComponent<game::vg_UpdateManager>();
        for (int i = 0; i < n; ++i) w.CreateGameObject("c")->AddComponent<AllTicks>();
    }
    for (int i = 0; i < 60; ++i) w.Frame(kFrameSeconds);  // warm: starts, first slow ticks
    // A frame walks regular, late and (about every second frame at 60 Hz with 0.02 s steps) fixed.
    Measure(state, n, 3, [&] { w.Frame(kFrameSeconds); });
}
BENCHMARK(BM_FrameWithGameComponents)->Arg(1000);

void BM_PlainVirtualLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto objects = bench::MakePlainObjects(n);
    for (auto _ : state)
        for (auto& o : objects) o->Update();
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
