// AudioSource.h -- clips known by name with a length, sources that play them (play state driven by
// length and pitch), a listener with the global volume, and the backend that would make the sound.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"
#include "engine/core/Object.h"

namespace orva::engine {

class World;
class AudioSource;

// A sound known by name; content defines one as a data asset, code with Audio::AddClip.
class AudioClip : public DataAsset {
  public:
    static void Bind();
    float length = 1;  // seconds at pitch 1
    int frequency = 44100;
    int channels = 1;
};

// Where sounds go. The default is silent, so headless runs and tests need no sound device.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual void Started(const AudioSource& source, const AudioClip& clip, bool oneShot, float volume) = 0;
    virtual void Stopped(const AudioSource& source) = 0;
};

class SilentAudioBackend : public AudioBackend {
  public:
    void Started(const AudioSource&, const AudioClip& clip, bool oneShot, float) override {
        ++starts;
        if (oneShot) ++oneShots;
        lastClip = clip.name();
    }
    void Stopped(const AudioSource&) override { ++stops; }
    int starts = 0, oneShots = 0, stops = 0;
    std::string lastClip;
};

enum class AudioRolloffMode { Logarithmic, Linear };

// A world's audio: clips by name, the backend, the listener's volume and pause.
class Audio {
  public:
    static Audio& Of(World& world);
    static Audio& Current();

    AudioClip* AddClip(std::string name, float lengthSeconds);
    AudioClip* FindClip(std::string_view name) const;

    void SetBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    // The listener's global volume in [0, 1] and its pause (every source holds while paused).
    float volume() const { return volume_; }
    void setVolume(float v);
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }

    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void Step(float dtSeconds);

  private:
    std::vector<std::unique_ptr<AudioClip>> clips_;
    std::unique_ptr<AudioBackend> backend_ = std::make_unique<SilentAudioBackend>();
    std::vector<Handle<AudioSource>> sources_;
    float volume_ = 1;
    bool paused_ = false;
    bool installed_ = false;
};

// Marks where the player hears from (distance attenuation of spatial sources).
class AudioListener : public Component {
  public:
    static void Bind();
    static float volume();
    static void setVolume(float v);
    static bool pause();
    static void setPause(bool p);
};

class AudioSource : public Component {
  public:
    static void Bind();
    Handle<AudioClip> clip;
    float volume = 1;  // [0, 1]
    float pitch = 1;   // playback speed; 0 holds the sound
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0;  // 0: 2D, 1: fully 3D
    float minDistance = 1, maxDistance = 500;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float dopplerLevel = 1;
    int priority = 128;

    // Sets the clip by name (nothing, logged, when unknown).
    bool SetClip(std::string_view name);
    void Play();
    void PlayDelayed(float delaySeconds);
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip over whatever plays, without changing the source's clip; ends by itself.
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1);
    bool PlayOneShot(std::string_view clipName, float volumeScale = 1);

    // The clip (until its length at this pitch has passed, or forever when looping) or a one-shot.
    bool isPlaying() const { return (playing_ && !paused_) || !oneShots_.empty(); }
    bool isPaused() const { return paused_; }
    float time() const { return time_; }
    int activeOneShots() const { return static_cast<int>(oneShots_.size()); }
    // Volume as heard: volume x global volume x distance attenuation (0 when muted).
    float EffectiveVolume() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Step(float dtSeconds);

  private:
    struct OneShot {
        float remainingSeconds;
    };
    float Attenuation() const;
    bool playing_ = false, paused_ = false;
    float time_ = 0, delay_ = 0;
    std::vector<OneShot> oneShots_;
};

}  // namespace orva::engine
