// VoicePacket.h -- a voice frame on the wire: its 16-bit sequence number (little endian), then the
// Opus packet, so that the receiver's jitter buffer can reorder and spot losses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {

inline std::vector<uint8_t> PackVoice(uint16_t sequence, std::span<const uint8_t> opus) {
    std::vector<uint8_t> out;
    out.reserve(opus.size() + 2);
    out.push_back(static_cast<uint8_t>(sequence & 0xff));
    out.push_back(static_cast<uint8_t>(sequence >> 8));
    out.insert(out.end(), opus.begin(), opus.end());
    return out;
}

// False for a packet with no Opus data or more than kMaxPacketBytes of it.
inline bool UnpackVoice(std::span<const uint8_t> packet, uint16_t& sequence, std::span<const uint8_t>& opus) {
    if (packet.size() < 3 || packet.size() - 2 > kMaxPacketBytes) return false;
    sequence = static_cast<uint16_t>(packet[0] | (packet[1] << 8));
    opus = packet.subspan(2);
    return true;
}

}  // namespace orva::engine::voice
