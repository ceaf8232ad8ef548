// Interleaved.h -- times a step against its baseline in alternating batches on this thread's CPU clock,
// so other jobs on a shared machine slow neither side more than the other, and counts allocations.
// Include CountingNew.h first, in the same translation unit.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

namespace orva::bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each benchmark iteration runs `batch` steps and `batch` baselines. Reports vs_<baselineName> (step
// time over baseline time, summed over the run), step_ns and allocs_per_step (of the steps only).
template <class Step, class Baseline>
void Interleaved(benchmark::State& state, const char* baselineName, Step&& step, Baseline&& baseline,
                 const char* allocCounter = "allocs_per_frame", int batch = 16) {
    double stepSeconds = 0, baseSeconds = 0;
    long allocations = 0, steps = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        double t0 = ThreadCpuSeconds();
        for (int i = 0; i < batch; ++i) step();
        double t1 = ThreadCpuSeconds();
        allocations += gAllocations.load() - before;
        for (int i = 0; i < batch; ++i) baseline();
        double t2 = ThreadCpuSeconds();
        stepSeconds += t1 - t0;
        baseSeconds += t2 - t1;
        steps += batch;
    }
    state.counters[std::string("vs_") + baselineName] = baseSeconds > 0 ? stepSeconds / baseSeconds : 0;
    state.counters["step_ns"] = steps ? stepSeconds / static_cast<double>(steps) * 1e9 : 0;
    state.counters[allocCounter] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0;
    if (allocations != 0) state.SkipWithError("the timed step allocated");
}

}  // namespace orva::bench
