// VoiceEncoder.h -- one speaker's microphone frames to Opus packets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct OpusEncoder;

namespace orva::engine::voice {

class VoiceEncoder {
  public:
    // Speech mode at kBitrateBitsPerSecond, with in-band error correction tuned for `expectedLossPercent`.
    explicit VoiceEncoder(int expectedLossPercent = 5);
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    bool ok() const { return encoder_ != nullptr; }
    const std::string& error() const { return error_; }
    // Encodes exactly kFrameSamples samples; an empty packet on a wrong frame size or codec error.
    std::vector<uint8_t> Encode(std::span<const int16_t> frame);

  private:
    OpusEncoder* encoder_ = nullptr;
    std::string error_;
};

}  // namespace orva::engine::voice
