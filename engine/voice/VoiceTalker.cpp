#include "engine/voice/VoiceTalker.h"

#include "engine/voice/VoicePacket.h"

namespace orva::engine::voice {

std::optional<std::vector<uint8_t>> VoiceTalker::Step(std::span<const int16_t> frame) {
    const bool voiced = activity_.Update(frame);  // always fed, so the gate's level stays current
    talking_ = pushToTalk ? transmitting : voiced;
    if (!talking_) return std::nullopt;
    std::vector<uint8_t> opus = encoder_.Encode(frame);
    if (opus.empty()) return std::nullopt;
    return PackVoice(sequence_++, opus);
}

}  // namespace orva::engine::voice
