// PlainLoop.h -- the dispatch benchmarks' baseline: plain objects called through virtual functions.
//
// The objects' class lives in PlainLoop.cpp, out of the benchmark's sight. Visible to it, the compiler
// guessed the only override, compared the vtable entry and inlined the increment instead of calling
// (speculative devirtualization), so the "virtual loop" made no calls at all.
#pragma once

#include <memory>
#include <vector>

namespace orva::bench {

struct PlainObject {
    virtual ~PlainObject() = default;
    virtual void Update() = 0;
    virtual void LateUpdate() = 0;
};

// n objects, each counting its calls, allocated one after another.
std::vector<std::unique_ptr<PlainObject>> MakePlainObjects(int n);

}  // namespace orva::bench
