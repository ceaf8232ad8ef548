/*
 * Turns Opus packets into frames of fixed length through one codec state that Decode, Recover and
 * Conceal share. That state advances with the audio, so calls must follow playback order, with a
 * lost frame filled before the packet after it is decoded. The frame is zeroed first in all three,
 * so an early return leaves silence.
 */
#include "engine/voice/VoiceDecoder.h"

#include <opus/opus.h>

#include <algorithm>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {

VoiceDecoder::VoiceDecoder() {
    int err = OPUS_OK;
    decoder_ = opus_decoder_create(kSampleRateHz, 1, &err);
    if (err != OPUS_OK || !decoder_) {
        error_ = std::string("opus decoder: ") + opus_strerror(err);
        decoder_ = nullptr;
    }
}

VoiceDecoder::~VoiceDecoder() {
    if (decoder_) opus_decoder_destroy(decoder_);
}

bool VoiceDecoder::Decode(std::span<const uint8_t> packet, std::vector<int16_t>& frame) {
    frame.assign(kFrameSamples, 0);
    if (!decoder_ || packet.empty() || packet.size() > kMaxPacketBytes) return false;
    // A packet that would decode to more than one frame is not one of ours.
    int samples =
        opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), kSampleRateHz);
    // Other lengths are turned away before they can disturb the codec state: a 10 ms packet
    // reports 480, a malformed one a negative code.
    if (samples != kFrameSamples) return false;
    int n = opus_decode(decoder_, packet.data(), static_cast<opus_int32>(packet.size()), frame.data(),
                        kFrameSamples, 0);
    if (n != kFrameSamples) {
        // A failed decode may have written part of the frame, so it is silenced again.
        std::fill(frame.begin(), frame.end(), int16_t(0));
        if (n < 0) error_ = std::string("opus decode: ") + opus_strerror(n);
        return false;
    }
    return true;
}

bool VoiceDecoder::Recover(std::span<const uint8_t> nextPacket, std::vector<int16_t>& frame) {
    frame.assign(kFrameSamples, 0);
    if (!decoder_ || nextPacket.empty() || nextPacket.size() > kMaxPacketBytes) return false;
    // The final 1 asks for the redundant copy of the previous frame; the packet must still go
    // through Decode for its own. Without such a copy Opus conceals by itself and returns a full
    // count, so true does not prove real recovery.
    int n = opus_decode(decoder_, nextPacket.data(), static_cast<opus_int32>(nextPacket.size()), frame.data(),
                        kFrameSamples, 1);
    if (n != kFrameSamples) {
        // Even on false the caller gets extrapolated sound where the codec can supply it.
        Conceal(frame);
        return false;
    }
    return true;
}

void VoiceDecoder::Conceal(std::vector<int16_t>& frame) {
    frame.assign(kFrameSamples, 0);
    if (decoder_ && opus_decode(decoder_, nullptr, 0, frame.data(), kFrameSamples, 0) != kFrameSamples)
        std::fill(frame.begin(), frame.end(), int16_t(0));
}

}  // namespace orva::engine::voice
