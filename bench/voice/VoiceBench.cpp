// Voice frame costs beside raw libopus with the same settings, and the bytes a talking player sends.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <vector>

#include "engine/voice/JitterBuffer.h"
#include "engine/voice/ToneSource.h"
#include "engine/voice/VoiceEncoder.h"
#include "engine/voice/VoiceFormat.h"

using namespace orva::engine::voice;

namespace {

std::vector<std::vector<int16_t>> SpeechLikeFrames(int count) {
    // A tone moving in pitch and level stands in for a voice; the codec works at its speech rate either way.
    std::vector<std::vector<int16_t>> frames(count);
    for (int i = 0; i < count; ++i)
        ToneSource::Sine(180.0f + float(i % 25) * 12.0f, 0.2f + 0.01f * (i % 30)).Next(frames[i]);
    return frames;
}

void BM_EncodeOurs(benchmark::State& state) {
    auto frames = SpeechLikeFrames(250);
    VoiceEncoder encoder;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        auto packet = encoder.Encode(frames[i++ % frames.size()]);
        bytes += packet.size();
        benchmark::DoNotOptimize(packet.data());
    }
    // Frames are 20 ms long: 50 per second of talk.
    state.counters["bytes_per_second_talking"] = double(bytes) / double(state.iterations()) * 50.0;
}

void BM_EncodeRawOpus(benchmark::State& state) {
    auto frames = SpeechLikeFrames(250);
    int err = 0;
    OpusEncoder* e = opus_encoder_create(kSampleRateHz, 1, OPUS_APPLICATION_VOIP, &err);
    opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitrateBitsPerSecond));
    opus_encoder_ctl(e, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(e, OPUS_SET_PACKET_LOSS_PERC(5));
    unsigned char out[kMaxPacketBytes];
    size_t i = 0;
    for (auto _ : state) {
        int n = opus_encode(e, frames[i++ % frames.size()].data(), kFrameSamples, out, sizeof out);
        benchmark::DoNotOptimize(n);
    }
    opus_encoder_destroy(e);
}

std::vector<std::vector<uint8_t>> Packets(int count) {
    VoiceEncoder encoder;
    std::vector<std::vector<uint8_t>> packets;
    for (auto& f : SpeechLikeFrames(count)) packets.push_back(encoder.Encode(f));
    return packets;
}

// The receive path a listener runs per frame: queue the packet, play the next frame.
void BM_DecodeOursThroughJitterBuffer(benchmark::State& state) {
    auto packets = Packets(250);
    JitterBuffer buffer(1);
    std::vector<int16_t> frame;
    uint16_t seq = 0;
    for (auto _ : state) {
        buffer.Push(seq, packets[seq % packets.size()]);
        ++seq;
        buffer.Pull(frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_DecodeRawOpus(benchmark::State& state) {
    auto packets = Packets(250);
    int err = 0;
    OpusDecoder* d = opus_decoder_create(kSampleRateHz, 1, &err);
    std::vector<int16_t> frame(kFrameSamples);
    size_t i = 0;
    for (auto _ : state) {
        auto& p = packets[i++ % packets.size()];
        int n = opus_decode(d, p.data(), int(p.size()), frame.data(), kFrameSamples, 0);
        benchmark::DoNotOptimize(n);
    }
    opus_decoder_destroy(d);
}

}  // namespace

BENCHMARK(BM_EncodeRawOpus);
BENCHMARK(BM_EncodeOurs);
BENCHMARK(BM_DecodeRawOpus);
BENCHMARK(BM_DecodeOursThroughJitterBuffer);
BENCHMARK_MAIN();
