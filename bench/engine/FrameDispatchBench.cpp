// Per-frame dispatch of the world: component ticks and resumed tasks, with allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/CountingNew.h"
#include "engine/core/World.h"
#include "engine/EngineTypes.h"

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

double PlainSecondsPerFrame(int n, int frames) {
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<Plain>());
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        for (auto& o : objects) o->Update();
        for (auto& o : objects) o->LateUpdate();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

WorldOptions Quiet() {
    WorldOptions o;
    o.logToStderr = false;
    return o;
}

// Runs the benchmark's frames and reports allocations per frame and the time against the baseline.
void TimeFrames(benchmark::State& state, World& w, double baselineSecondsPerFrame) {
    long before = gAllocations.load();
    long frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        w.Frame(1.0f / 60);
        ++frames;
    }
    double perFrame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - before) / frames;
    state.counters["vs_plain_virtual_loop"] = perFrame / baselineSecondsPerFrame;
}

void BM_FrameTicks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    for (int i = 0; i < n; ++i) w.CreateGameObject("t")->AddComponent<Ticker>();
    w.Frame(1.0f / 60);  // Start calls and first growth of the lists
    TimeFrames(state, w, PlainSecondsPerFrame(n, 2000));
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
    TimeFrames(state, w, PlainSecondsPerFrame(n, 2000));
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
