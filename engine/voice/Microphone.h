// Microphone.h -- where a talker's 20 ms frames come from: the device's capture in the window, a tone or
// file in headless runs, or silence.
#pragma once

#include <cstdint>
#include <vector>

namespace orva::engine::voice {

class Microphone {
  public:
    virtual ~Microphone() = default;
    // The next captured frame of kFrameSamples samples, once one is ready by `nowSeconds` (the
    // caller's clock); false while none is.
    virtual bool Read(std::vector<int16_t>& frame, double nowSeconds) = 0;
};

}  // namespace orva::engine::voice
