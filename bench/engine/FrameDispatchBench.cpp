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

// ---- look-ups by type ----

class Rare : public Component {};

// The look-up as it was before the per-type lists: every object, every component, a dynamic_cast each.
template <class T>
void WalkLookUp(const World& w, std::vector<T*>& out, bool firstOnly) {
    out.clear();
    for (auto& go : w.objects()) {
        if (go->destroyed() || !go->activeInHierarchy() || IsHidden(go.get())) continue;
        for (size_t i = 0; i < go->componentCount(); ++i) {
            Component* c = go->componentAt(i);
            if (c->destroyed()) continue;
            if (auto* t = dynamic_cast<T*>(c)) {
                out.push_back(t);
                if (firstOnly) return;
            }
        }
    }
}

// 1,000 objects with a ticking and a silent component each; the looked-for type sits on the last ten.
void FillLookUpWorld(World& w, int n) {
    for (int i = 0; i < n; ++i) {
        GameObject* go = w.CreateGameObject("o");
        go->AddComponent<Ticker>();
        go->AddComponent<Waiter>();
        if (i >= n - 10) go->AddComponent<Rare>();
    }
}

void BM_FindObjectOfType(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    FillLookUpWorld(w, n);
    std::vector<Rare*> walked;
    walked.reserve(n);
    Rare* found = w.FindObjectOfType<Rare>();  // the type's list is made on its first look-up
    orva::bench::Interleaved(
        state, "walk_look_up", [&] { benchmark::DoNotOptimize(found = w.FindObjectOfType<Rare>()); },
        [&] {
            WalkLookUp(w, walked, true);
            benchmark::DoNotOptimize(walked.data());
        },
        "allocs_per_look_up");
    if (!found || walked.empty() || walked.front() != found) state.SkipWithError("the look-ups disagree");
}
BENCHMARK(BM_FindObjectOfType)->Arg(1000);

// All of a type, into a new vector as callers get them (so both sides allocate the same once).
void BM_FindObjectsOfType(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    FillLookUpWorld(w, n);
    double lookUpSeconds = 0, walkSeconds = 0;
    size_t found = 0, walkedCount = 0;
    for (auto _ : state) {
        double t0 = orva::bench::ThreadCpuSeconds();
        for (int i = 0; i < 16; ++i) found += w.FindObjectsOfType<Rare>().size();
        double t1 = orva::bench::ThreadCpuSeconds();
        for (int i = 0; i < 16; ++i) {
            std::vector<Rare*> walked;
            WalkLookUp(w, walked, false);
            walkedCount += walked.size();
        }
        double t2 = orva::bench::ThreadCpuSeconds();
        lookUpSeconds += t1 - t0;
        walkSeconds += t2 - t1;
    }
    state.counters["vs_walk_look_up"] = walkSeconds > 0 ? lookUpSeconds / walkSeconds : 0;
    if (found != walkedCount) state.SkipWithError("the look-ups disagree");
}
BENCHMARK(BM_FindObjectsOfType)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
