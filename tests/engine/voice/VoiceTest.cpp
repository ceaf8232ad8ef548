// Voice frames through the codec and the jitter buffer: a tone comes out as the same tone, on a clean
// path and under loss, reordering and duplicates; gaps are concealed briefly; the gate follows speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/voice/JitterBuffer.h"
#include "engine/voice/ToneSource.h"
#include "engine/voice/VoiceActivity.h"
#include "engine/voice/VoiceEncoder.h"
#include "engine/voice/VoiceFormat.h"
#include "tests/support/TempDir.h"

using namespace orva::engine::voice;

namespace {

struct Path {
    const char* name;
    int lossPercent;
    bool reorder;
    bool duplicate;
};

void PrintTo(const Path& p, std::ostream* os) {
    *os << p.name;
}

class VoicePath : public ::testing::TestWithParam<Path> {};

// Sends 2 s of a 440 Hz tone through encoder, a lossy link and the jitter buffer.
TEST_P(VoicePath, ToneArrivesAsTheSameTone) {
    const Path& path = GetParam();
    VoiceEncoder encoder(path.lossPercent);
    ASSERT_TRUE(encoder.ok()) << encoder.error();
    JitterBuffer buffer;
    ToneSource tone = ToneSource::Sine(440.0f);
    std::mt19937 random(7);
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> inFlight;
    std::vector<int16_t> frame, heard;
    size_t bytesSent = 0;
    const int frames = 100;
    uint16_t sequence = 65500;  // wraps during the run
    for (int i = 0; i < frames + 10; ++i) {
        if (i < frames) {
            tone.Next(frame);
            auto packet = encoder.Encode(frame);
            ASSERT_FALSE(packet.empty());
            bytesSent += packet.size();
            if (int(random() % 100) >= path.lossPercent) inFlight.emplace_back(sequence, packet);
            if (path.duplicate && random() % 10 == 0) inFlight.emplace_back(sequence, packet);
            ++sequence;
        }
        // Deliver what is in flight, swapping neighbours now and then.
        if (path.reorder && inFlight.size() >= 2 && random() % 3 == 0) std::swap(inFlight[0], inFlight[1]);
        size_t deliver = inFlight.size() > 1 ? inFlight.size() - 1 : inFlight.size();
        for (size_t k = 0; k < deliver; ++k) buffer.Push(inFlight[k].first, inFlight[k].second);
        inFlight.erase(inFlight.begin(), inFlight.begin() + static_cast<long>(deliver));
        if (buffer.Pull(frame)) heard.insert(heard.end(), frame.begin(), frame.end());
    }
    const JitterStats& s = buffer.stats();
    // The codec's first frames ramp up: judge the steady part.
    std::vector<int16_t> steady(heard.begin() + std::min<size_t>(heard.size(), 10 * kFrameSamples),
                                heard.end());
    ASSERT_GT(steady.size(), size_t(60 * kFrameSamples)) << "frames heard: " << heard.size() / kFrameSamples;
    EXPECT_NEAR(EstimateFrequencyHz(steady), 440.0f, 15.0f);
    EXPECT_GT(ToneCorrelation(steady, 440.0f), 0.8f);
    // Every frame sent was either played or stood in for; nothing repeated was played twice.
    EXPECT_EQ(s.decoded + s.recovered + s.concealed, heard.size() / kFrameSamples);
    EXPECT_LE(s.decoded, uint64_t(frames));
    // Speech bitrate: 2 s of packets stays below 3 KB/s.
    EXPECT_LT(bytesSent / 2, 3000u);
}

INSTANTIATE_TEST_SUITE_P(Links, VoicePath,
                         ::testing::Values(Path{"clean", 0, false, false}, Path{"lossy", 5, true, false},
                                           Path{"reordered_and_repeated", 0, true, true},
                                           Path{"very_lossy", 20, true, true}));

TEST(JitterBuffer, ConcealsAShortGapAndStopsAfterALongOne) {
    VoiceEncoder encoder;
    JitterBuffer buffer(/*delayFrames=*/2, /*maxConcealFrames=*/3);
    ToneSource tone = ToneSource::Sine(300.0f);
    std::vector<int16_t> frame;
    for (uint16_t seq = 0; seq < 4; ++seq) {
        tone.Next(frame);
        buffer.Push(seq, encoder.Encode(frame));
    }
    int played = 0;
    while (buffer.Pull(frame)) ++played;
    EXPECT_EQ(played, 4 + 3);  // four frames, then three concealed, then silence
    EXPECT_EQ(buffer.stats().concealed, 3u);
    EXPECT_FALSE(buffer.playing());
    // A later spurt starts again.
    for (uint16_t seq = 500; seq < 503; ++seq) {
        tone.Next(frame);
        buffer.Push(seq, encoder.Encode(frame));
    }
    EXPECT_TRUE(buffer.Pull(frame));
    EXPECT_TRUE(buffer.playing());
}

TEST(JitterBuffer, RefusesWhatNoEncoderSends) {
    JitterBuffer buffer(1, 0, 8);
    std::vector<int16_t> frame;
    buffer.Push(1, {});
    buffer.Push(2, std::vector<uint8_t>(kMaxPacketBytes + 1, 0x55));
    EXPECT_EQ(buffer.stats().refused, 2u);
    EXPECT_EQ(buffer.queued(), 0u);
    // Junk of the right size decodes to silence, never to a crash; the queue stays bounded.
    for (uint16_t seq = 0; seq < 100; ++seq) buffer.Push(seq, std::vector<uint8_t>(40, uint8_t(seq * 37)));
    EXPECT_LE(buffer.queued(), 8u);
    for (int i = 0; i < 10; ++i) buffer.Pull(frame);
    EXPECT_EQ(frame.size(), size_t(kFrameSamples));
}

TEST(VoiceActivity, OpensOnSpeechAndHoldsThroughShortGaps) {
    VoiceActivity gate(-42.0f, 3);
    std::vector<int16_t> loud, quiet(kFrameSamples, 3);
    ToneSource::Sine(200.0f, 0.3f).Next(loud);
    struct Step {
        const std::vector<int16_t>* frame;
        bool open;
    } steps[] = {{&quiet, false}, {&loud, true},   {&quiet, true}, {&quiet, true},
                 {&quiet, true},  {&quiet, false}, {&loud, true}};
    for (const Step& s : steps) EXPECT_EQ(gate.Update(*s.frame), s.open) << gate.lastLevelDbfs();
}

TEST(ToneSource, WavFilesRoundTripAndOtherFormatsAreRefused) {
    const orva::test::TempDir dir("orva-voice");
    std::vector<int16_t> samples;
    ToneSource sine = ToneSource::Sine(1000.0f);
    std::vector<int16_t> frame;
    for (int i = 0; i < 10; ++i) {
        sine.Next(frame);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    std::string error;
    ASSERT_TRUE(WriteWav((dir / "tone.wav").string(), samples, &error)) << error;
    ToneSource file;
    ASSERT_TRUE(ToneSource::FromWav((dir / "tone.wav").string(), file, &error)) << error;
    file.Next(frame);
    EXPECT_EQ(frame, std::vector<int16_t>(samples.begin(), samples.begin() + kFrameSamples));
    std::ofstream(dir / "junk.wav") << "RIFF\x10\0\0\0WAVEjunk";
    EXPECT_FALSE(ToneSource::FromWav((dir / "junk.wav").string(), file, &error));
    EXPECT_FALSE(ToneSource::FromWav((dir / "missing.wav").string(), file, &error));
}

}  // namespace
