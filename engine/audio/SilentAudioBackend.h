// SilentAudioBackend.h -- the null device: it only records what it was asked to play (headless runs,
// tests, machines without sound hardware).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace orva::engine {

class SilentAudioBackend : public AudioBackend {
  public:
    struct Play {
        std::string clip;
        std::string object;  // the playing object's name
        bool oneShot = false;
        float volume = 0;
        Vector3 position;
    };
    void Started(const AudioSource& source, const AudioClip& clip, bool oneShot, float volume) override;
    void Stopped(const AudioSource&) override { ++stops; }
    void Streamed(const AudioStream&, std::span<const int16_t> samples, int) override {
        streamedSamples += samples.size();
    }
    // Plays of a clip whose name starts with the prefix.
    int CountPlays(std::string_view clipPrefix) const;

    int starts = 0, oneShots = 0, stops = 0;
    uint64_t streamedSamples = 0;
    std::string lastClip;
    std::vector<Play> plays;  // kept to the last kMaxPlays
    static constexpr size_t kMaxPlays = 4096;
};

}  // namespace orva::engine
