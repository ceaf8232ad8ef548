// Per-frame dispatch of the world: component ticks and resumed tasks, with allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/CountingNew.h"
#include "bench/support/Interleaved.h"
#include "bench/support/PlainLoop.h"
#include "engine/EngineTypes.h"
#include "engine/core/World.h"

namespace {

// The types scenes and templates name, registered as a program's start-up does.
[[maybe_unused]] const bool kTypesRegistered = (orva::engine::RegisterEngineTypes(), true);

using namespace orva::engine;

class Ticker : public Component {
  public:
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
    void LateUpdate() override { benchmark::DoNotOptimize(++ticks); }
};

class Waiter : public Component {
  public:
    int resumes = 0;
    Task Loop() {
        for (;;) {
            ++resumes;
            co_await NextFrame();
        }
    }
};


// The baseline's objects live as long as the benchmark, allocated like the components.
struct PlainFrame {
    std::vector<std::unique_ptr<orva::bench::PlainObject>> objects;
    explicit PlainFrame(int n) : objects(orva::bench::MakePlainObjects(n)) {}
    void operator()() {
        for (auto& o : objects) o->Update();
        for (auto& o : objects) o->LateUpdate();
    }
};

WorldOptions Quiet() {
    WorldOptions o;
    o.logToStderr = false;
    return o;
}

// Frames of w against the plain loop over n objects.
void TimeFrames(benchmark::State& state, World& w, int n) {
    PlainFrame plain(n);
    orva::bench::Interleaved(
        state, "plain_virtual_loop", [&] { w.Frame(1.0f / 60); }, plain);
}

void BM_FrameTicks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    for (int i = 0; i < n; ++i) w.CreateGameObject("t")->AddComponent<Ticker>();
    w.Frame(1.0f / 60);  // Start calls and first growth of the lists
    TimeFrames(state, w, n);
}
BENCHMARK(BM_FrameTicks)->Arg(1000);

void BM_FrameTasks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    for (int i = 0; i < n; ++i) {
        auto* c = w.CreateGameObject("w")->AddComponent<Waiter>();
        c->StartTask(c->Loop());
    }
    w.Frame(1.0f / 60);
    TimeFrames(state, w, n);
}
BENCHMARK(BM_FrameTasks)->Arg(1000);

// A pooled effect switched off and on again: object with one ticking child.
void BM_PoolToggle(benchmark::State& state) {
    World w(Quiet());
    GameObject* effect = w.CreateGameObject("effect");
    effect->AddComponent<Ticker>();
    w.CreateGameObject("spark", effect->transform())->AddComponent<Ticker>();
    effect->SetActive(false);
    effect->SetActive(true);
    long before = gAllocations.load();
    long toggles = 0;
    for (auto _ : state) {
        effect->SetActive(false);
        effect->SetActive(true);
        ++toggles;
    }
    state.counters["allocs_per_toggle"] = static_cast<double>(gAllocations.load() - before) / toggles;
}
BENCHMARK(BM_PoolToggle);

}  // namespace

BENCHMARK_MAIN();
