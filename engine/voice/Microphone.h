// Microphone.h -- where a talker's 20 ms frames come from: the device's capture in the window, a tone or
// file in headless runs, or silence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/ToneSource.h"

namespace orva::engine::voice {

class Microphone {
  public:
    virtual ~Microphone() = default;
    // The next captured frame of kFrameSamples samples, once one is ready by `nowSeconds` (the
    // caller's clock); false while none is.
    virtual bool Read(std::vector<int16_t>& frame, double nowSeconds) = 0;
};

// Frames of a ToneSource paced by the caller's clock: one every kFrameMs.
class ToneMicrophone : public Microphone {
  public:
    explicit ToneMicrophone(ToneSource source) : source_(std::move(source)) {}
    bool Read(std::vector<int16_t>& frame, double nowSeconds) override;

  private:
    ToneSource source_;
    double nextAt_ = -1;
};

}  // namespace orva::engine::voice
