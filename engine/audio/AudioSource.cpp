/*
 * Keeps a source's play state in step with game time and tells the audio backend when sounds start
 * and stop. Play() and PlayOneShot() record state here and call the backend's Started(); Step()
 * then advances time_ and ages the one-shots by dt, without asking the device. Pausing affects the
 * clip alone, because one-shots live in oneShots_ and age before the pause check.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioStream.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

void AudioSource::Awake() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnEnable() {
    Audio::Of(world()).Register(this);
}

void AudioSource::OnDisable() {
    Audio::Of(world()).Unregister(this);
    // Stopping resets the play state and OnEnable() only registers, so a source that is enabled
    // again stays silent until it is played again.
    if (playing_ || !oneShots_.empty()) Stop();
}

bool AudioSource::SetClip(std::string_view name) {
    AudioClip* c = Audio::Of(world()).FindClip(name);
    if (!c) {
        world().log().Warning("Audio clip not found: " + std::string(name));
        return false;
    }
    // An unknown name has returned above with the old clip still set. Play state is untouched, so
    // a playing source goes on counting time_ against the new clip's length.
    clip = c;
    return true;
}

void AudioSource::Play() {
    AudioClip* c = clip.get();
    if (!c) {
        world().log().Warning("AudioSource on " + gameObject()->name() + " has no clip to play");
        return;
    }
    playing_ = true;
    paused_ = false;
    time_ = 0;
    delay_ = 0;
    Audio::Of(world()).NoteStarted(*c);
    Audio::Of(world()).backend().Started(*this, *c, false, EffectiveVolume());
}

void AudioSource::PlayDelayed(float delaySeconds) {
    Play();
    // Play() zeroes delay_, so the delay must be set after it; a negative one counts as none.
    delay_ = std::max(0.0f, delaySeconds);
}

void AudioSource::Stop() {
    // Taken before the state is cleared, so the backend hears of a stop only when a clip, paused
    // or not, or a one-shot was active.
    bool was = playing_ || !oneShots_.empty();
    playing_ = paused_ = false;
    time_ = 0;
    oneShots_.clear();
    if (was) Audio::Of(world()).backend().Stopped(*this);
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}
void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::PlayOneShot(AudioClip* c, float volumeScale) {
    if (!c) {
        world().log().Warning("PlayOneShot without a clip on " + gameObject()->name());
        return;
    }
    float p = std::fabs(pitch);
    // The lifetime is fixed at the current pitch, whatever its sign: a 3 s clip at pitch 1.5 or
    // -1.5 lasts 2 s, and later pitch changes do not alter it.
    if (p > 0) oneShots_.push_back({c->length / p});
    Audio::Of(world()).NoteStarted(*c);
    Audio::Of(world()).backend().Started(*this, *c, true,
                                         EffectiveVolume() * std::clamp(volumeScale, 0.0f, 1.0f));
}

bool AudioSource::PlayOneShot(std::string_view name, float volumeScale) {
    AudioClip* c = Audio::Of(world()).FindClip(name);
    if (!c) {
        world().log().Warning("Audio clip not found: " + std::string(name));
        return false;
    }
    PlayOneShot(c, volumeScale);
    return true;
}

bool AudioSource::PlayClipAtPoint(World& world, std::string_view name, Vector3 position, float volume,
                                  float maxDistance) {
    AudioClip* c = Audio::Of(world).FindClip(name);
    if (!c) {
        world.log().Warning("Audio clip not found: " + std::string(name));
        return false;
    }
    GameObject* go = world.CreateGameObject("One shot audio");
    go->transform()->setPosition(position);
    auto* s = go->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->spatialBlend = 1;
    s->maxDistance = maxDistance;
    s->volume = volume;
    s->clip = c;
    s->Play();
    // The pitch is still 1 here, so the clip's length is its playing time; a 2 s clip passes 2.1.
    world.Destroy(go, c->length + 0.1f);
    return true;
}

float AudioSource::EffectiveVolume() const {
    if (mute) return 0;
    Audio& audio = Audio::Of(world());
    return std::clamp(volume, 0.0f, 1.0f) * audio.GainOf(group) *
           audio.Attenuation(transform()->position(), spatialBlend, minDistance, maxDistance, rolloffMode);
}

void AudioSource::Step(float dt) {
    float p = std::fabs(pitch);
    for (auto& o : oneShots_) o.remainingSeconds -= dt;
    std::erase_if(oneShots_, [](const OneShot& o) { return o.remainingSeconds <= 0; });
    if (!playing_ || paused_) return;
    if (delay_ > 0) {
        delay_ -= dt;
        if (delay_ > 0) return;
        // The part of the step left after the delay counts as playing: with delay_ 0.05 and dt
        // 0.08, delay_ falls to -0.03 and 0.03 s remain.
        dt = -delay_;
        delay_ = 0;
    }
    AudioClip* c = clip.get();
    if (!c) {
        playing_ = false;
        return;
    }
    time_ += dt * p;
    if (time_ < c->length) return;
    if (loop && c->length > 0) {
        // Keeps the overshoot so loops do not drift: time 4.5 in a 2 s clip becomes 0.5. The
        // length check avoids fmod by zero, which gives NaN.
        time_ = std::fmod(time_, c->length);
    } else {
        playing_ = false;  // the clip ran out
        time_ = 0;
        Audio::Of(world()).backend().Stopped(*this);
    }
}

void AudioSource::Bind() {
    reflect::Register<AudioSource>("AudioSource")
        .base<Component>()
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("mute", &AudioSource::mute)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .field("rolloffMode", &AudioSource::rolloffMode)
        .field("group", &AudioSource::group)
        .field("dopplerLevel", &AudioSource::dopplerLevel)
        .field("priority", &AudioSource::priority)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop)
        .method("Pause", &AudioSource::Pause)
        .method("UnPause", &AudioSource::UnPause);
}

}  // namespace orva::engine
