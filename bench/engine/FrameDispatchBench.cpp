// Per-frame dispatch of the world: component ticks and resumed tasks, with allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/CountingNew.h"
#include "bench/support/Interleaved.h"
#include "engine/EngineTypes.h"
#include "engine/core/World.h"

namespace orva::bench_plain {

// Outside the anonymous namespace on purpose: with a class hierarchy local to this file the compiler
// sees every override, turns the calls into inlined increments and the baseline stops being a loop
// of virtual calls (it measured about one cycle per object).
// The same work without an engine: two virtual calls per object through a flat array.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
    virtual void LateUpdate() = 0;
};
struct Plain : PlainBase {
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
    void LateUpdate() override { benchmark::DoNotOptimize(++ticks); }
};

}  // namespace orva::bench_plain

namespace {

using orva::bench_plain::Plain;
using orva::bench_plain::PlainBase;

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
    std::vector<std::unique_ptr<PlainBase>> objects;
    explicit PlainFrame(int n) {
        for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<Plain>());
    }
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
