// Audio sources on the silent backend: play state from clip length and pitch, one-shots, pause,
// delays, the listener's volume and pause, distance attenuation, and clips from content.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/assets/Json.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"

namespace orva::engine {
namespace {

class AudioRun : public ::testing::Test {
  protected:
    AudioRun() {
        audio.SetBackend(std::unique_ptr<AudioBackend>(backend));
        go = world.CreateGameObject("Speaker");
        source = go->AddComponent<AudioSource>();
        source->playOnAwake = false;
        audio.AddClip("Shot", 0.5f);
        audio.AddClip("Music", 2);
    }
    void Run(float seconds, float dt = 0.05f) {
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
    EXPECT_EQ(backend->stops, 1);

    source->loop = true;
    source->Play();
    Run(3);
    EXPECT_TRUE(source->isPlaying());
    source->Pause();
    float t = source->time();
    Run(1);
    EXPECT_FALSE(source->isPlaying());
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
    source->PlayDelayed(1);
    Run(2.9f);
    EXPECT_TRUE(source->isPlaying());
    Run(0.2f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioRun, OneShotsOverlapAndEndByThemselves) {
    source->PlayOneShot("Shot");
    source->PlayOneShot("Shot", 0.5f);
    EXPECT_FALSE(source->PlayOneShot("Nothing"));
    EXPECT_EQ(source->activeOneShots(), 2);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(backend->oneShots, 2);
    EXPECT_EQ(backend->lastClip, "Shot");
    Run(0.6f);
    EXPECT_EQ(source->activeOneShots(), 0);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->clip);  // a one-shot does not become the source's clip
}

TEST_F(AudioRun, ListenerVolumePauseAndDistance) {
    source->volume = 0.8f;
    audio.setVolume(0.5f);
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0.4f);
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
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0.8f * 0.1f);
    source->rolloffMode = AudioRolloffMode::Linear;
    EXPECT_NEAR(source->EffectiveVolume(), 0.8f * 5.0f / 14.0f, 1e-5);
    go->transform()->setPosition({20, 0, 0});
    EXPECT_FLOAT_EQ(source->EffectiveVolume(), 0);

    source->SetClip("Shot");
    source->Play();
    audio.setPaused(true);
    Run(1);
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
    auto built = Assets::Of(world).Build(
        desc, world.activeScene() ? world.activeScene() : world.CreateScene("S"), "test");
    ASSERT_EQ(built.size(), 1u);
    auto* s = built[0]->GetComponent<AudioSource>();
    ASSERT_TRUE(s && s->clip);
    EXPECT_FLOAT_EQ(s->clip->length, 0.25f);
    EXPECT_TRUE(s->isPlaying());
    for (int i = 0; i < 6; ++i) world.Frame(0.05f);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace orva::engine
