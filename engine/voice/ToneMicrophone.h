// ToneMicrophone.h -- a microphone for headless runs: frames of a ToneSource, paced by the caller's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/voice/Microphone.h"
#include "engine/voice/ToneSource.h"

namespace orva::engine::voice {

// One frame every kFrameMs of the caller's clock.
class ToneMicrophone : public Microphone {
  public:
    explicit ToneMicrophone(ToneSource source) : source_(std::move(source)) {}
    bool Read(std::vector<int16_t>& frame, double nowSeconds) override;

  private:
    ToneSource source_;
    double nextAt_ = -1;
};

}  // namespace orva::engine::voice
