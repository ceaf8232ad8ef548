// VoiceDecoder.h -- one remote speaker's Opus packets back to frames, with loss concealment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct OpusDecoder;

namespace orva::engine::voice {

class VoiceDecoder {
  public:
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    bool ok() const { return decoder_ != nullptr; }
    const std::string& error() const { return error_; }
    // Decodes one packet into kFrameSamples samples; false (frame left silent) on a corrupt packet.
    bool Decode(std::span<const uint8_t> packet, std::vector<int16_t>& frame);
    // Rebuilds a lost frame from the next packet's error-correction data.
    bool Recover(std::span<const uint8_t> nextPacket, std::vector<int16_t>& frame);
    // Fills a lost frame by extrapolating what came before.
    void Conceal(std::vector<int16_t>& frame);

  private:
    OpusDecoder* decoder_ = nullptr;
    std::string error_;
};

}  // namespace orva::engine::voice
