// VoiceActivity.h -- decides per frame whether a microphone frame is speech, for talking without
// push-to-talk: an energy gate with a hangover so that word gaps do not cut the stream.
#pragma once

#include <cstdint>
#include <span>

namespace orva::engine::voice {

class VoiceActivity {
  public:
    explicit VoiceActivity(float thresholdDbfs = -42.0f, int hangoverFrames = 15)
        : thresholdDbfs_(thresholdDbfs), hangoverFrames_(hangoverFrames) {}

    // True while the frame's level is above the threshold, and for hangoverFrames frames after.
    bool Update(std::span<const int16_t> frame);
    float lastLevelDbfs() const { return lastLevelDbfs_; }

    static float LevelDbfs(std::span<const int16_t> frame);

  private:
    float thresholdDbfs_;
    int hangoverFrames_;
    int framesLeft_ = 0;
    float lastLevelDbfs_ = -120.0f;
};

}  // namespace orva::engine::voice
