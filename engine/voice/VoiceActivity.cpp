/*
 * Measures each frame's RMS level and turns it into an open or closed gate. A frame at or above
 * the threshold refills the hangover count; quieter frames use it up one by one and still pass.
 */
#include "engine/voice/VoiceActivity.h"

#include <cmath>

namespace orva::engine::voice {

float VoiceActivity::LevelDbfs(std::span<const int16_t> frame) {
    if (frame.empty()) return -120.0f;
    double sum = 0;
    for (int16_t s : frame) sum += double(s) * double(s);
    double rms = std::sqrt(sum / double(frame.size())) / 32768.0;
    // The floor keeps log10 away from zero. A steady value of 3277 has an RMS of about 0.1 and
    // gives -20.
    return rms <= 1e-6 ? -120.0f : static_cast<float>(20.0 * std::log10(rms));
}

bool VoiceActivity::Update(std::span<const int16_t> frame) {
    lastLevelDbfs_ = LevelDbfs(frame);
    if (lastLevelDbfs_ >= thresholdDbfs_) {
        framesLeft_ = hangoverFrames_;
        return true;
    }
    if (framesLeft_ > 0) {
        --framesLeft_;
        return true;
    }
    return false;
}

}  // namespace orva::engine::voice
