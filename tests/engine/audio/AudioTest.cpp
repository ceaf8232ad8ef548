// Audio sources on the silent backend: play state from clip length and pitch, one-shots, pause,
// delays, the listener's volume and pause, distance attenuation, and clips from content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/assets/Assets.h"
#include "engine/assets/Json.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/OpenAlDevice.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/audio/WavFile.h"
#include "engine/core/World.h"

namespace orva::engine {
namespace {

// Drives one source by stepping the world by hand, so sound time is frame time and no test waits
// on a real clock. world must stay above audio, whose initialiser looks it up.
class AudioRun : public ::testing::Test {
  protected:
    AudioRun() {
        // Ownership passes to audio here. The raw pointer is kept only to read the counters and
        // must not be deleted.
        audio.SetBackend(std::unique_ptr<AudioBackend>(backend));
        go = world.CreateGameObject("Speaker");
        source = go->AddComponent<AudioSource>();
        source->playOnAwake = false;
        // These clips have a length but no samples, which is enough for the silent backend.
        audio.AddClip("Shot", 0.5f);
        audio.AddClip("Music", 2);
    }
    void Run(float seconds, float dt = 0.05f) {
        // The small slack absorbs float error in t. For 0.2 s at 0.05 the loop runs at 0, 0.05,
        // 0.1 and 0.15 and then stops; without it, a sum just under 0.2 would add a fifth frame. A
        // length that is no multiple of dt is rounded up to a whole frame.
        for (float t = 0; t < seconds - 1e-4f; t += dt) world.Frame(dt);
    }
    World world{WorldOptions{"audio", 1, 0.02f, false}};
    Audio& audio = Audio::Of(world);
    SilentAudioBackend* backend = new SilentAudioBackend;
    GameObject* go;
    AudioSource* source;
};

TEST_F(AudioRun, PlayStateFollowsLengthPitchAndLoop) {
    ASSERT_TRUE(source->SetClip("Music"));
    source->pitch = 2;  // two-second clip lasts one second
    source->Play();
    Run(0.9f);
    EXPECT_TRUE(source->isPlaying());
    Run(0.2f);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(backend->starts, 1);
    // Reaching the end of the clip counts as a stop at the backend, though nobody called Stop.
    EXPECT_EQ(backend->stops, 1);

    source->loop = true;
    source->Play();
    // Pitch is still 2, so three seconds cover three rounds of the loop.
    Run(3);
    EXPECT_TRUE(source->isPlaying());
    source->Pause();
    float t = source->time();
    Run(1);
    EXPECT_FALSE(source->isPlaying());
    // The play position is frozen during the pause, so UnPause goes on from the same point.
    EXPECT_FLOAT_EQ(source->time(), t);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());

    // Pitch 0 holds the sound; a delayed play starts counting after its delay.
    source->loop = false;
    source->pitch = 0;
    source->Play();
    Run(5, 0.25f);
    EXPECT_TRUE(source->isPlaying());
    source->pitch = 1;
    // At pitch 1 the clip needs 2 s after a 1 s delay, so it ends at 3 s: still playing at 2.9,
    // over at 3.1. The source counts as playing during the delay too.
    source->PlayDelayed(1);
    Run(2.9f);
    EXPECT_TRUE(source->isPlaying());
    Run(0.2f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioRun, OneShotsOverlapAndEndByThemselves) {
    source->PlayOneShot("Shot");
    source->PlayOneShot("Shot", 0.5f);
    // An unknown clip name is reported by the return value and adds nothing to the counts below.
    EXPECT_FALSE(source->PlayOneShot("Nothing"));
    EXPECT_EQ(source->activeOneShots(), 2);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(backend->oneShots, 2);
    EXPECT_EQ(backend->lastClip, "Shot");
    // Both shots last 0.5 s and overlap, so 0.6 s is enough to end the two of them.
    Run(0.6f);
    EXPECT_EQ(source->activeOneShots(), 0);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->clip);  // a one-shot does not become the source's clip
}

TEST_F(AudioRun, ListenerVolumePauseAndDistance) {
    source->volume = 0.8f;
    audio.setVolume(0.5f);
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0.4f);
    // Clamped to 1, which also takes the master volume out of the distance figures below.
    audio.setVolume(7);
    EXPECT_FLOAT_EQ(audio.volume(), 1);
    source->mute = true;
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0);
    source->mute = false;

    GameObject* ears = world.CreateGameObject("Ears");
    ears->AddComponent<AudioListener>();
    go->transform()->setPosition({10, 0, 0});
    source->spatialBlend = 1;
    source->minDistance = 1;
    source->maxDistance = 15;
    // The source is 10 away with a minimum distance of 1, so the default rolloff gives 1 / 10.
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0.8f * 0.1f);
    source->rolloffMode = AudioRolloffMode::Linear;
    // Linear rolloff falls from 1 at the minimum to 0 at the maximum: (15 - 10) / (15 - 1) = 5 /
    // 14.
    EXPECT_NEAR(source->EffectiveVolume(), 0.8f * 5.0f / 14.0f, 1e-5);
    go->transform()->setPosition({20, 0, 0});
    // Past the maximum distance the linear curve stays at 0 and does not go negative.
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0);

    source->SetClip("Shot");
    source->Play();
    audio.setPaused(true);
    Run(1);
    // A listener pause freezes time but leaves isPlaying true, unlike Pause on the source. The
    // half-second clip would otherwise have ended during this second.
    EXPECT_TRUE(source->isPlaying());
    audio.setPaused(false);
    Run(1);
    EXPECT_FALSE(source->isPlaying());
}

TEST(AudioContent, ClipAsDataAssetPlaysOnAwake) {
    World world{WorldOptions{"audio-content", 1, 0.02f, false}};
    World::Scope scope(world);
    Assets::Of(world).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
    net::Value desc;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"objects": [{"name": "Music", "components": [{"type": "AudioSource",
        "fields": {"clip": {"$asset": "UiTestClick"}, "loop": false}}]}]})",
                          desc, error))
        << error;
    // Build needs a scene to put the objects in, so one is created when the world has none.
    auto built = Assets::Of(world).Build(
        desc, world.activeScene() ? world.activeScene() : world.CreateScene("S"), "test");
    ASSERT_EQ(built.size(), 1u);
    auto* s = built[0]->GetComponent<AudioSource>();
    ASSERT_TRUE(s && s->clip);
    EXPECT_FLOAT_EQ(s->clip->length, 0.25f);
    // True straight after Build, with no frame run: playOnAwake keeps its default here, and the
    // clip was in place before Awake.
    EXPECT_TRUE(s->isPlaying());
    // Six frames make 0.3 s, just past the clip's 0.25 s.
    for (int i = 0; i < 6; ++i) world.Frame(0.05f);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace orva::engine

namespace orva::engine {
namespace {

// A PCM WAV file's bytes: `channels` interleaved, `bits` 8 or 16.
std::vector<uint8_t> Wav(int channels, int rate, int bits, const std::vector<int>& frames) {
    std::vector<uint8_t> data;
    // Each value is written once per channel, so all channels of a frame are equal.
    for (int v : frames)
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: 25600 becomes 100 + 128 =
                // 228.
                data.push_back(static_cast<uint8_t>(v / 256 + 128));
            } else {
                // Low byte first, as WAV requires. Depths other than 8 also come through here, so
                // the 24-bit case below passes no frames and differs only in its header.
                data.push_back(static_cast<uint8_t>(v & 0xff));
                data.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
            }
        }
    auto u32 = [](std::vector<uint8_t>& b, uint32_t x) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto u16 = [](std::vector<uint8_t>& b, uint16_t x) {
        b.push_back(static_cast<uint8_t>(x)), b.push_back(static_cast<uint8_t>(x >> 8));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 44 header bytes less 8 is 36, plus the
    // samples.
    u32(out, static_cast<uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    u32(out, 16);
    // Format 1 is plain PCM.
    u16(out, 1);
    u16(out, static_cast<uint16_t>(channels));
    u32(out, static_cast<uint32_t>(rate));
    // Bytes per second: 22050 Hz, one channel and 16 bits give 44100.
    u32(out, static_cast<uint32_t>(rate * channels * bits / 8));
    // Bytes per frame over all channels: 16-bit stereo gives 4.
    u16(out, static_cast<uint16_t>(channels * bits / 8));
    u16(out, static_cast<uint16_t>(bits));
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    u32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavFile, ReadsPcmAndRefusesWhatItCannotPlay) {
    WavData w;
    std::string error;
    ASSERT_TRUE(ParseWav(Wav(1, 22050, 16, {0, 1000, -1000, 32767}), w, &error)) << error;
    EXPECT_EQ(w.sampleRateHz, 22050);
    EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 1000, -1000, 32767}));
    ASSERT_TRUE(ParseWav(Wav(2, 44100, 16, {2000, -4000}), w, &error)) << error;  // mixed down to mono
    // Both channels hold the same value, so their average is that value; a plain sum would give
    // 4000 and -8000.
    EXPECT_EQ(w.samples, (std::vector<int16_t>{2000, -4000}));
    // 25600 is a multiple of 256, so it survives the trip through 8 bits exactly: (228 - 128) *
    // 256.
    ASSERT_TRUE(ParseWav(Wav(1, 8000, 8, {0, 256 * 100}), w, &error)) << error;
    EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 256 * 100}));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated = Wav(1, 22050, 16, {1, 2, 3, 4});
    truncated.resize(truncated.size() - 3);  // the data chunk now claims bytes that are not there
    std::vector<uint8_t> float32 = Wav(1, 22050, 16, {1});
    // Byte 20 is the low byte of the format field: 12 bytes of RIFF header, then 8 of chunk
    // header.
    float32[20] = 3;  // format 3: IEEE float
    std::vector<uint8_t> huge = Wav(1, 22050, 16, {1});
    // Bytes 40 to 43 hold the data size. Added to the 44-byte header in 32 bits, it would wrap to
    // 43 and look as if it fits.
    huge[40] = huge[41] = huge[42] = huge[43] = 0xff;  // a data size of 4 GB
    for (const Bad& b :
         {Bad{"empty", {}}, Bad{"not RIFF", std::vector<uint8_t>(64, 'x')}, Bad{"truncated", truncated},
          Bad{"float", float32}, Bad{"huge size", huge}, Bad{"rate", Wav(1, 200000, 16, {1})},
          Bad{"24-bit", Wav(1, 22050, 24, {})}, Bad{"six channels", Wav(6, 22050, 16, {1})}}) {
        // Cleared each time, so a message found afterwards must come from this case.
        error.clear();
        EXPECT_FALSE(ParseWav(b.bytes, w, &error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
}

// Uses real WAV files in a clip folder instead of clips added by hand. As in AudioRun, audio owns
// the backend and the raw pointer only watches it.
class AudioFolder : public ::testing::Test {
  protected:
    AudioFolder() {
        // Each test its own folder: ctest runs them side by side.
        dir = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "engine" / "audio" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name() / "sounds";
        std::filesystem::create_directories(dir);
        auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before a test looks for it.
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        };
        // 5000 samples at 10000 Hz make half a second.
        write("Beep.wav", Wav(1, 10000, 16, std::vector<int>(5000, 100)));
        write("Broken.wav", {'R', 'I', 'F', 'F'});
        audio.SetClipFolder(dir);
        audio.SetBackend(std::unique_ptr<AudioBackend>(backend));
    }
    World world{WorldOptions{"audio-folder", 1, 0.02f, false}};
    Audio& audio = Audio::Of(world);
    SilentAudioBackend* backend = new SilentAudioBackend;
    std::filesystem::path dir;
};

TEST_F(AudioFolder, ClipsAreReadFromTheFolderOnFirstUseAndBadNamesOrFilesAreRefused) {
    AudioClip* beep = audio.FindClip("Beep");
    ASSERT_TRUE(beep);
    EXPECT_FLOAT_EQ(beep->length, 0.5f);
    EXPECT_EQ(beep->frequency, 10000);
    EXPECT_EQ(beep->samples.size(), 5000u);
    // The same pointer comes back, so sources that use one name share one clip.
    EXPECT_EQ(audio.FindClip("Beep"), beep);  // read once

    EXPECT_FALSE(audio.FindClip("Broken"));
    EXPECT_FALSE(audio.FindClip("NoSuchClip"));
    // A name from content never reaches outside the folder.
    std::ofstream(dir.parent_path() / "Outside.wav") << "x";
    EXPECT_FALSE(audio.FindClip("../Outside"));
    EXPECT_FALSE(audio.FindClip("/etc/passwd"));

    GameObject* go = world.CreateGameObject("Gun");
    auto* s = go->AddComponent<AudioSource>();
    EXPECT_TRUE(s->PlayOneShot("Beep", 0.5f));
    ASSERT_EQ(backend->plays.size(), 1u);
    EXPECT_EQ(backend->plays[0].clip, "Beep");
    // The record carries the name of the object that played, not that of the component.
    EXPECT_EQ(backend->plays[0].object, "Gun");
    EXPECT_TRUE(backend->plays[0].oneShot);
}

TEST_F(AudioFolder, GroupVolumesSitUnderTheMasterVolume) {
    GameObject* go = world.CreateGameObject("Speaker");
    auto* effect = go->AddComponent<AudioSource>();
    auto* music = go->AddComponent<AudioSource>();
    music->group = AudioMixGroup::Music;
    effect->volume = music->volume = 0.5f;
    audio.setVolume(0.8f);
    audio.setGroupVolume(AudioMixGroup::Effects, 0.5f);
    audio.setGroupVolume(AudioMixGroup::Music, 2);  // clamped to 1
    // Source, master and group volumes multiply: 0.5 * 0.8 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(effect->EffectiveVolume(), 0.5f * 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(music->EffectiveVolume(), 0.5f * 0.8f);
    // A listener set by the window replaces the AudioListener object for distance.
    effect->spatialBlend = 1;
    effect->minDistance = 1, effect->maxDistance = 10;
    audio.SetListener({0, 0, 5}, {0, 0, 1}, {0, 1, 0});
    // The speaker is 5 from the new listener with a minimum distance of 1, hence the last factor,
    // 1 / 5.
    EXPECT_FLOAT_EQ(effect->EffectiveVolume(), 0.5f * 0.8f * 0.5f * 0.2f);
}

TEST_F(AudioFolder, AStreamPlaysWhatItQueuedWithinItsByteBudget) {
    GameObject* go = world.CreateGameObject("Voice");
    auto* stream = go->AddComponent<AudioStream>();
    stream->maxQueuedBytes = 4000;                // 2,000 samples
    const std::vector<int16_t> frame(960, 1000);  // 20 ms at 48 kHz
    // Each buffer is 960 samples of 2 bytes, so 1920 bytes. Two make 3840; a third would make
    // 5760, over the 4000 allowed.
    EXPECT_TRUE(stream->Queue(frame, 48000));
    EXPECT_TRUE(stream->Queue(frame, 48000));
    EXPECT_FALSE(stream->Queue(frame, 48000));  // over the budget: refused whole
    // An empty buffer and a rate of 1000 Hz are refused as well, and both count as refusals.
    EXPECT_FALSE(stream->Queue({}, 48000));
    EXPECT_FALSE(stream->Queue(frame, 1000));
    EXPECT_EQ(stream->refusedBuffers(), 3u);
    EXPECT_EQ(stream->queuedBytes(), 3840);
    EXPECT_NEAR(stream->queuedSeconds(), 0.04f, 1e-5);
    // Just the two accepted buffers reached the backend; the refused ones were stopped before it.
    EXPECT_EQ(backend->streamedSamples, 1920u);
    EXPECT_TRUE(stream->isPlaying());

    // 0.02 s at 48 kHz is 960 samples, exactly one buffer, which makes room for the next.
    world.Frame(0.02f);  // one frame heard frees its bytes
    EXPECT_EQ(stream->queuedBytes(), 1920);
    EXPECT_TRUE(stream->Queue(frame, 48000));
    // 0.1 s of frames against 0.04 s of queued sound, so the stream runs dry and stops playing.
    for (int i = 0; i < 5; ++i) world.Frame(0.02f);
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_EQ(stream->queuedBytes(), 0);
    // A disabled stream drops what it held.
    EXPECT_TRUE(stream->Queue(frame, 16000));
    go->SetActive(false);
    EXPECT_EQ(stream->queuedBytes(), 0);
}

}  // namespace
}  // namespace orva::engine

namespace orva::engine {
namespace {

// OpenAL's own silent output, so the device code runs the same on machines with and without sound.
TEST(OpenAlDevice, PlaysClipsStreamsAndMoreOneShotsThanItHasVoices) {
    // Set before the device opens, so that the library picks its silent output.
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string why;
    auto device = OpenAlDevice::Open(&why);
    // A machine without a usable device skips the test, but Open must still have said why.
    if (!device) {
        EXPECT_FALSE(why.empty());
        GTEST_SKIP() << "no audio device: " << why;
    }
    World world{WorldOptions{"audio-device", 1, 0.02f, false}};
    Audio& audio = Audio::Of(world);
    // The device moves to audio here, and the local pointer is null from now on.
    audio.SetBackend(std::move(device));
    AudioClip* tone = audio.AddClip("Tone", 0.1f);
    tone->frequency = 22050;
    // A real device plays samples, so they are supplied, and they match the stated length: 2205 /
    // 22050 Hz = 0.1 s.
    tone->samples.assign(2205, 3000);
    GameObject* go = world.CreateGameObject("Speaker");
    auto* s = go->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->spatialBlend = 1;
    s->clip = tone;
    s->Play();
    // The results are not checked: running out of voices may drop sounds but must not crash.
    for (int i = 0; i < 60; ++i) s->PlayOneShot(tone);  // more than the device has voices
    auto* stream = go->AddComponent<AudioStream>();
    const std::vector<int16_t> frame(960, 500);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(stream->Queue(frame, 48000));
    // 0.2 s, long enough for the 0.1 s tone and the 0.06 s of streamed sound to finish.
    for (int i = 0; i < 10; ++i) world.Frame(0.02f);
    // Switches off the source and the stream together, then runs one more frame with the device
    // still open.
    go->SetActive(false);
    world.Frame(0.02f);
    audio.SetBackend(nullptr);  // closes the device
}

}  // namespace
}  // namespace orva::engine
