// AudioClip.h -- a sound known by name: a content data asset, or added by code with Audio::AddClip.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/DataAsset.h"

namespace orva::engine {

class AudioClip : public DataAsset {
  public:
    static void Bind();
    float length = 1;  // seconds at pitch 1
    int frequency = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // mono PCM at `frequency`; empty for a clip known by length only
};

}  // namespace orva::engine
