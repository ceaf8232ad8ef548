/*
 * Keeps an account of the PCM handed to the audio backend, in bytes for the budget and in seconds
 * for playback. Queue() adds an entry and passes the samples on at once, Step() spends elapsed
 * time on the oldest entry first, and Stop() empties the account and tells the backend.
 */
#include "engine/audio/AudioStream.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

bool AudioStream::Queue(std::span<const int16_t> samples, int sampleRateHz) {
    // The sample count is capped at 2^24 before doubling, so bytes is at most 33,554,432 and the
    // cast to int cannot overflow.
    const int bytes = static_cast<int>(std::min<size_t>(samples.size(), 1u << 24) * sizeof(int16_t));
    if (samples.empty() || sampleRateHz < 8000 || sampleRateHz > 96000 ||
        queuedBytes_ + bytes > std::max(0, maxQueuedBytes)) {
        ++refused_;
        return false;
    }
    const float seconds = static_cast<float>(samples.size()) / sampleRateHz;
    pending_.push_back({bytes, seconds});
    queuedBytes_ += bytes;
    queuedSeconds_ += seconds;
    Audio::Of(world()).backend().Streamed(*this, samples, sampleRateHz);
    return true;
}

void AudioStream::Stop() {
    const bool was = !pending_.empty();
    pending_.clear();
    queuedBytes_ = 0;
    queuedSeconds_ = 0;
    if (was) Audio::Of(world()).backend().StreamStopped(*this);
}

float AudioStream::EffectiveVolume() const {
    Audio& audio = Audio::Of(world());
    return std::clamp(volume, 0.0f, 1.0f) * audio.GainOf(group) *
           audio.Attenuation(transform()->position(), spatialBlend, minDistance, maxDistance,
                             AudioRolloffMode::Linear);
}

void AudioStream::OnEnable() {
    Audio::Of(world()).Register(this);
}

void AudioStream::OnDisable() {
    Audio::Of(world()).Unregister(this);
    Stop();
}

// Playback time passes as for the device, so the budget frees as the sound is heard.
void AudioStream::Step(float dt) {
    // One step may finish several buffers: with three of 0.02 s queued, a dt of 0.05 removes two
    // and leaves 0.01 s of the third, whose bytes stay counted until it is finished.
    while (dt > 0 && !pending_.empty()) {
        Pending& head = pending_.front();
        const float used = std::min(dt, head.seconds);
        head.seconds -= used;
        queuedSeconds_ = std::max(0.0f, queuedSeconds_ - used);
        dt -= used;
        if (head.seconds <= 0) {
            queuedBytes_ -= head.bytes;
            pending_.erase(pending_.begin());
        }
    }
    // Clears the rounding error left by repeated subtraction, so isPlaying() turns false once
    // nothing is pending.
    if (pending_.empty()) queuedSeconds_ = 0;
}

void AudioStream::Bind() {
    reflect::Register<AudioStream>("AudioStream")
        .base<Component>()
        .field("volume", &AudioStream::volume)
        .field("spatialBlend", &AudioStream::spatialBlend)
        .field("minDistance", &AudioStream::minDistance)
        .field("maxDistance", &AudioStream::maxDistance)
        .field("group", &AudioStream::group)
        .field("maxQueuedBytes", &AudioStream::maxQueuedBytes)
        .method("Stop", &AudioStream::Stop);
}

}  // namespace orva::engine
