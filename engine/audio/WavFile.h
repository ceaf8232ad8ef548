// WavFile.h -- reads PCM WAV files (8- or 16-bit, mono or stereo) into 16-bit mono samples, with every
// length checked, so a damaged or hostile file is refused with a reason and never read past its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orva::engine {

struct WavData {
    int sampleRateHz = 0;
    std::vector<int16_t> samples;  // mono (stereo files are mixed down)
    float lengthSeconds() const {
        return sampleRateHz > 0 ? static_cast<float>(samples.size()) / sampleRateHz : 0;
    }
};

inline constexpr size_t kMaxWavBytes = 16u << 20;  // a minute and a half of 48 kHz stereo

// False with *error when the bytes are not a PCM WAV we play.
bool ParseWav(std::span<const uint8_t> bytes, WavData& out, std::string* error);
bool ReadWav(const std::filesystem::path& file, WavData& out, std::string* error);

}  // namespace orva::engine
