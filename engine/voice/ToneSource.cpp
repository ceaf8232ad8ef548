/*
 * Produces test audio frame by frame and measures what comes out at the other end. A source is
 * built as a sine, silence or the samples of a WAV file, and Next then cuts frames from it with a
 * running position, so consecutive frames join without a jump. WriteWav makes files that FromWav
 * can read back, and the two measuring functions work on any sample vector, independent of a
 * source.
 */
#include "engine/voice/ToneSource.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {
namespace {
constexpr double kTwoPi = 6.283185307179586;

// Copying with memcpy allows a read at any alignment; the bytes are taken in the host's order.
uint32_t Read32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
}  // namespace

ToneSource ToneSource::Sine(float frequencyHz, float amplitude) {
    ToneSource s;
    s.kind_ = Kind::Sine;
    s.frequencyHz_ = frequencyHz;
    s.amplitude_ = amplitude;
    return s;
}

ToneSource ToneSource::Silence() {
    return ToneSource();
}

// Walks the RIFF chunks until it reaches sample data. The format chunk must come before the data
// chunk, since a data chunk seen earlier is skipped like an unknown one. Unlike
// OpenDefaultMicrophone, this writes to error without a null check, so callers must pass a string.
bool ToneSource::FromWav(const std::string& path, ToneSource& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return *error = "cannot read " + path, false;
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) || std::memcmp(data.data() + 8, "WAVE", 4))
        return *error = path + " is not a WAV file", false;
    bool formatOk = false;
    for (size_t at = 12; at + 8 <= data.size();) {
        uint32_t size = Read32(data.data() + at + 4);
        // The loop condition guarantees eight bytes at this point, so the subtraction cannot wrap,
        // while adding a huge size to the offset might.
        if (size > data.size() - at - 8) return *error = path + ": chunk runs past the end", false;
        const char* body = data.data() + at + 8;
        if (!std::memcmp(data.data() + at, "fmt ", 4) && size >= 16) {
            formatOk = Read16(body) == 1 && Read16(body + 2) == 1 && Read32(body + 4) == kSampleRateHz &&
                       Read16(body + 14) == 16;
            if (!formatOk) return *error = path + ": expected 48 kHz mono 16-bit PCM", false;
        } else if (!std::memcmp(data.data() + at, "data", 4) && formatOk) {
            out = ToneSource();
            out.kind_ = Kind::Samples;
            // Halving drops an odd last byte: a 7-byte chunk gives 3 samples.
            out.samples_.resize(size / 2);
            std::memcpy(out.samples_.data(), body, out.samples_.size() * 2);
            if (out.samples_.empty()) return *error = path + " holds no samples", false;
            return true;
        }
        // Chunks are padded to an even length that their size field leaves out, so a 5-byte chunk
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return *error = path + ": no audio data", false;
}

void ToneSource::Next(std::vector<int16_t>& frame) {
    frame.assign(kFrameSamples, 0);
    for (int i = 0; i < kFrameSamples; ++i, ++position_) {
        switch (kind_) {
            case Kind::Sine:
                // The phase comes from the running position, not the index in the frame, which
                // avoids a click at each frame border. Amplitude must stay within 1 to fit 16
                // bits; 0.5 peaks at 16383.
                frame[i] =
                    static_cast<int16_t>(32767.0 * amplitude_ *
                                         std::sin(kTwoPi * frequencyHz_ * double(position_) / kSampleRateHz));
                break;
            case Kind::Samples:
                // A successful FromWav guarantees at least one sample, so the divisor is not zero.
                // With 1000 samples, the second frame plays 960 to 999 and then goes on from 0.
                frame[i] = samples_[position_ % samples_.size()];
                break;
            case Kind::Silence:
                break;
        }
    }
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return *error = "cannot write " + path, false;
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. One second of audio gives 96000 + 36.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(kSampleRateHz);
    put32(kSampleRateHz * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    if (!out) return *error = "cannot write " + path, false;
    return true;
}

float EstimateFrequencyHz(const std::vector<int16_t>& samples) {
    size_t crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    // Crossings per sample times the rate gives hertz. One crossing in a single 960-sample frame
    // already counts as 50 Hz, so longer signals give a finer estimate.
    return samples.empty() ? 0.0f : float(crossings) * kSampleRateHz / float(samples.size());
}

float ToneCorrelation(const std::vector<int16_t>& samples, float frequencyHz) {
    // Projection on sine and cosine gives the best phase at once.
    double s = 0, c = 0, energy = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double phase = kTwoPi * frequencyHz * double(i) / kSampleRateHz;
        s += samples[i] * std::sin(phase);
        c += samples[i] * std::cos(phase);
        energy += double(samples[i]) * samples[i];
    }
    // Silent or empty input ends here, before the divisions by energy and length.
    if (energy <= 0) return 0;
    double n = double(samples.size());
    // The scaling cancels loudness: a matching sine of amplitude A over n samples has projection
    // An/2 and energy A²n/2, which comes to 1 over whole periods.
    return static_cast<float>(std::sqrt((s * s + c * c) * 2.0 / n / energy));
}

}  // namespace orva::engine::voice
