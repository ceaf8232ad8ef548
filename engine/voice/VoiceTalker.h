// VoiceTalker.h -- the sending side of one player's voice: microphone frames to numbered packets while
// push-to-talk is held, or, with push-to-talk off, while the voice-activity gate is open.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/voice/VoiceActivity.h"
#include "engine/voice/VoiceEncoder.h"

namespace orva::engine::voice {

class VoiceTalker {
  public:
    bool pushToTalk = false;  // true: send only while `transmitting`
    bool transmitting = false;

    // The packet to send for this frame (see VoicePacket.h), or nothing while silent.
    std::optional<std::vector<uint8_t>> Step(std::span<const int16_t> frame);
    bool talking() const { return talking_; }
    uint16_t nextSequence() const { return sequence_; }
    bool ok() const { return encoder_.ok(); }

  private:
    VoiceEncoder encoder_;
    VoiceActivity activity_;
    uint16_t sequence_ = 0;
    bool talking_ = false;
};

}  // namespace orva::engine::voice
