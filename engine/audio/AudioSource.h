// AudioSource.h -- a component that plays clips; its play state is driven by the clip's length and pitch.
#pragma once

#include <string_view>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace orva::engine {

class World;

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
