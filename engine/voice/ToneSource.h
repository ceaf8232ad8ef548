// ToneSource.h -- a microphone stand-in for headless runs and tests: a sine tone, silence, or 16-bit
// mono PCM read from a WAV file, cut into 20 ms frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orva::engine::voice {

class ToneSource {
  public:
    static ToneSource Sine(float frequencyHz, float amplitude = 0.5f);
    static ToneSource Silence();
    // A 48 kHz mono 16-bit PCM WAV file; false with *error on any other format.
    static bool FromWav(const std::string& path, ToneSource& out, std::string* error);

    // The next frame of kFrameSamples samples; a file source loops.
    void Next(std::vector<int16_t>& frame);

  private:
    enum class Kind { Sine, Silence, Samples } kind_ = Kind::Silence;
    float frequencyHz_ = 0, amplitude_ = 0;
    uint64_t position_ = 0;
    std::vector<int16_t> samples_;
};

// Writes 48 kHz mono 16-bit PCM as a WAV file (for the tone a sim feeds into a client's voice).
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, std::string* error);
// Estimated frequency of a signal by counting rising zero crossings; 0 for silence.
float EstimateFrequencyHz(const std::vector<int16_t>& samples);
// Normalised correlation of a signal with a sine of `frequencyHz` at the best phase (0 to 1).
float ToneCorrelation(const std::vector<int16_t>& samples, float frequencyHz);

}  // namespace orva::engine::voice
