// VoiceFormat.h -- the shape of voice audio everywhere: 48 kHz mono, 20 ms frames, and the bounds a
// voice packet must keep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orva::engine::voice {

inline constexpr int kSampleRateHz = 48000;
inline constexpr int kFrameMs = 20;
inline constexpr int kFrameSamples = kSampleRateHz * kFrameMs / 1000;  // 960
// Speech at this rate stays clear and costs about 2 KB/s before headers.
inline constexpr int kBitrateBitsPerSecond = 16000;
// Largest encoded frame we send or accept; a 16 kbit/s frame is about 40 bytes.
inline constexpr size_t kMaxPacketBytes = 256;

}  // namespace orva::engine::voice
