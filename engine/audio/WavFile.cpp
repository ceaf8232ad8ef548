/*
 * Turns WAV bytes into 16-bit mono samples. ReadWav() loads a file within the size limit and hands
 * it to ParseWav(), which walks the RIFF chunks, takes the format from ReadFormat() and decodes
 * the first data chunk. Refusals go through Fail(), and out is assigned only on success.
 */
#include "engine/audio/WavFile.h"

#include <cstring>
#include <fstream>

namespace orva::engine {
namespace {

// Assembles the bytes little-endian whatever the host's order: 80 BB 00 00 gives 48,000. The
// caller must make sure that at + 3 is in range.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

struct Format {
    int channels = 0, rate = 0, bits = 0;
};

bool ReadFormat(std::span<const uint8_t> chunk, Format& f, std::string* error) {
    if (chunk.size() < 16) return Fail(error, "format chunk too short");
    if (U16(chunk, 0) != 1) return Fail(error, "not PCM");
    f.channels = U16(chunk, 2);
    f.rate = static_cast<int>(U32(chunk, 4));
    f.bits = U16(chunk, 14);
    if (f.channels < 1 || f.channels > 2) return Fail(error, "only mono or stereo");
    // A rate too large for int turns negative in the cast above and is refused here as well.
    if (f.rate < 8000 || f.rate > 96000) return Fail(error, "sample rate out of range");
    if (f.bits != 8 && f.bits != 16) return Fail(error, "only 8- or 16-bit samples");
    return true;
}

void Decode(std::span<const uint8_t> data, const Format& f, std::vector<int16_t>& out) {
    const size_t bytesPerSample = f.bits / 8, frameBytes = bytesPerSample * f.channels;
    // Integer division drops a trailing partial frame: 7 bytes of 16-bit stereo hold one 4-byte
    // frame.
    const size_t frames = data.size() / frameBytes;
    out.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < f.channels; ++c) {
            const size_t at = i * frameBytes + c * bytesPerSample;
            // 8-bit WAV samples are unsigned around 128, so 0, 128 and 255 become -32768, 0 and
            // 32512.
            sum += f.bits == 8 ? (int(data[at]) - 128) * 256 : int(static_cast<int16_t>(U16(data, at)));
        }
        out[i] = static_cast<int16_t>(sum / f.channels);
    }
}

}  // namespace

bool ParseWav(std::span<const uint8_t> b, WavData& out, std::string* error) {
    if (b.size() > kMaxWavBytes) return Fail(error, "file too large");
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file");
    Format f;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        // Written as a subtraction, which cannot wrap because the loop condition keeps at + 8
        // within the file.
        if (size > b.size() - at - 8) return Fail(error, "chunk runs past the end of the file");
        const auto body = b.subspan(at + 8, size);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            if (!ReadFormat(body, f, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (!haveFormat) return Fail(error, "data before the format chunk");
            WavData w;
            w.sampleRateHz = f.rate;
            Decode(body, f, w.samples);
            out = std::move(w);
            return true;
        }
        // From 12, a 5-byte chunk moves at by 8 + 5 + 1 to 26.
        at += 8 + size + (size & 1);  // chunks are padded to even sizes
    }
    return Fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

bool ReadWav(const std::filesystem::path& file, WavData& out, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // On error file_size() returns the largest value of its type, so ec must be tested before the
    // size.
    if (ec) return Fail(error, "cannot read the file");
    if (size > kMaxWavBytes) return Fail(error, "file too large");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return Fail(error, "cannot read the file");
    return ParseWav(bytes, out, error);
}

}  // namespace orva::engine
