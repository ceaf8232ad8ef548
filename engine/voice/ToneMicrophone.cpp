#include "engine/voice/ToneMicrophone.h"

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {

bool ToneMicrophone::Read(std::vector<int16_t>& frame, double nowSeconds) {
    if (nextAt_ < 0) nextAt_ = nowSeconds;
    if (nowSeconds + 1e-9 < nextAt_) return false;
    source_.Next(frame);
    nextAt_ += kFrameMs / 1000.0;
    // A caller that stalled does not get a burst of old audio.
    if (nowSeconds - nextAt_ > 0.2) nextAt_ = nowSeconds;
    return true;
}

}  // namespace orva::engine::voice
