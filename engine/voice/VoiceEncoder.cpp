/*
 * Compresses speech frames into Opus packets with one codec state that runs on from frame to
 * frame, so frames must come in capture order. If creation fails the handle stays null, and Encode
 * then returns empty packets instead of crashing.
 */
#include "engine/voice/VoiceEncoder.h"

#include <opus/opus.h>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {

VoiceEncoder::VoiceEncoder(int expectedLossPercent) {
    int err = OPUS_OK;
    encoder_ = opus_encoder_create(kSampleRateHz, 1, OPUS_APPLICATION_VOIP, &err);
    if (err != OPUS_OK || !encoder_) {
        error_ = std::string("opus encoder: ") + opus_strerror(err);
        encoder_ = nullptr;
        return;
    }
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(kBitrateBitsPerSecond));
    opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(1));
    // Opus adds the redundancy that Recover reads only when it expects some loss; at 0 percent the
    // FEC switch alone has no effect.
    opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(expectedLossPercent));
    opus_encoder_ctl(encoder_, OPUS_SET_DTX(0));
}

VoiceEncoder::~VoiceEncoder() {
    if (encoder_) opus_encoder_destroy(encoder_);
}

std::vector<uint8_t> VoiceEncoder::Encode(std::span<const int16_t> frame) {
    if (!encoder_ || frame.size() != static_cast<size_t>(kFrameSamples)) return {};
    // The buffer size is also the limit given to Opus, so no packet exceeds what VoiceDecoder
    // accepts. It is trimmed to the real length below.
    std::vector<uint8_t> packet(kMaxPacketBytes);
    opus_int32 n = opus_encode(encoder_, frame.data(), kFrameSamples, packet.data(),
                               static_cast<opus_int32>(packet.size()));
    if (n < 0) {
        error_ = std::string("opus encode: ") + opus_strerror(n);
        return {};
    }
    packet.resize(static_cast<size_t>(n));
    return packet;
}

}  // namespace orva::engine::voice
