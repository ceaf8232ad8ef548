// Random.h -- a world's seeded random generator (PCG32), identical on every platform for one seed.
#pragma once

#include <cstdint>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { InitState(seed); }
    // The current world's generator (World::Current()).
    static Random& Current();
    void InitState(uint64_t seed);

    uint32_t NextUInt();
    // Integer in [min, max): the maximum is excluded; min when max <= min.
    int Range(int min, int max);
    // Float in [min, max]: both ends included.
    float Range(float min, float max);
    float value();  // in [0, 1], both ends included
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    Quaternion rotation();

  private:
    uint64_t state_ = 0, inc_ = 0;
};

}  // namespace orva::engine
