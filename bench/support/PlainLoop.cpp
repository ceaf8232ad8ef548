// PlainLoop.cpp -- the baseline's one override, compiled apart from the benchmarks that call it.
#include "bench/support/PlainLoop.h"

#include <benchmark/benchmark.h>

namespace orva::bench {

namespace {
struct Counter final : PlainObject {
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
    void LateUpdate() override { benchmark::DoNotOptimize(++ticks); }
};
}  // namespace

std::vector<std::unique_ptr<PlainObject>> MakePlainObjects(int n) {
    std::vector<std::unique_ptr<PlainObject>> objects;
    objects.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<Counter>());
    return objects;
}

}  // namespace orva::bench
