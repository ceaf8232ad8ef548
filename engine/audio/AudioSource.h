// AudioSource.h -- clips known by name (loaded from WAV files on first use), sources that play them
// (play state driven by length and pitch), the listener with the volumes, and the world's backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"
#include "engine/core/Object.h"

namespace orva::engine {

class World;
class AudioSource;
class AudioStream;
enum class AudioRolloffMode { Logarithmic, Linear };

// A sound known by name; content defines one as a data asset, code with Audio::AddClip.
class AudioClip : public DataAsset {
  public:
    static void Bind();
    float length = 1;  // seconds at pitch 1
    int frequency = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // mono PCM at `frequency`; empty for a clip known by length only
};

// A world's audio: clips by name, the backend, the listener's volume and pause.
class Audio {
  public:
    static Audio& Of(World& world);
    static Audio& Current();

    AudioClip* AddClip(std::string name, float lengthSeconds);
    // A clip by name; one not added yet is read from `<clip folder>/<name>.wav` once (a missing or
    // bad file is logged once and the name stays unknown).
    AudioClip* FindClip(std::string_view name);
    void SetClipFolder(std::filesystem::path folder) { clipFolder_ = std::move(folder); }

    void SetBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    // The listener's global volume in [0, 1] and its pause (every source holds while paused).
    float volume() const { return volume_; }
    void setVolume(float v);
    // A mixer group's volume in [0, 1] (under the master volume); GainOf is master x group.
    float groupVolume(AudioMixGroup g) const { return groups_[static_cast<int>(g)]; }
    void setGroupVolume(AudioMixGroup g, float v);
    float GainOf(AudioMixGroup g) const { return volume_ * groupVolume(g); }

    // Where the player hears from: set each frame by the window from the camera it draws; until then
    // the first active AudioListener; without either, distance does not soften anything.
    void SetListener(Vector3 position, Vector3 forward, Vector3 up);
    bool ListenerPose(Vector3& position, Vector3* forward = nullptr, Vector3* up = nullptr);
    // Share of a source's volume heard at `position` for its spatial blend and distance settings.
    float Attenuation(Vector3 position, float spatialBlend, float minDistance, float maxDistance,
                      AudioRolloffMode mode);
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }

    // A 2D one-shot that belongs to no scene (interface clicks); false when the clip is unknown.
    bool PlayInterface(std::string_view clipName);

    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void Register(AudioStream* s);
    void Unregister(AudioStream* s);
    void Step(float dtSeconds);

  private:
    void UpdateBackend();
    World* world_ = nullptr;
    std::vector<std::unique_ptr<AudioClip>> clips_;
    std::filesystem::path clipFolder_;
    std::set<std::string, std::less<>> missing_;  // names looked for in the folder and not found
    std::unique_ptr<AudioBackend> backend_ = std::make_unique<SilentAudioBackend>();
    std::vector<Handle<AudioSource>> sources_;
    std::vector<Handle<AudioStream>> streams_;
    Handle<AudioSource> interface_;
    float volume_ = 1;
    float groups_[3] = {1, 1, 1};
    bool haveListener_ = false;
    Vector3 listenerPosition_, listenerForward_{0, 0, 1}, listenerUp_{0, 1, 0};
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
    AudioMixGroup group = AudioMixGroup::Effects;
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
    // Plays a clip once from a point of the world (a fully 3D source of its own, gone when it ends);
    // false, logged, when the clip is unknown.
    static bool PlayClipAtPoint(World& world, std::string_view clipName, Vector3 position, float volume = 1,
                                float maxDistance = 60);

    // The clip (until its length at this pitch has passed, or forever when looping) or a one-shot.
    bool isPlaying() const { return (playing_ && !paused_) || !oneShots_.empty(); }
    bool isPaused() const { return paused_; }
    float time() const { return time_; }
    int activeOneShots() const { return static_cast<int>(oneShots_.size()); }
    // Volume as heard: volume x master x group volume x distance attenuation (0 when muted).
    float EffectiveVolume() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Step(float dtSeconds);

  private:
    struct OneShot {
        float remainingSeconds;
    };
    bool playing_ = false, paused_ = false;
    float time_ = 0, delay_ = 0;
    std::vector<OneShot> oneShots_;
};

}  // namespace orva::engine
