/*
 * Plays clips, one-shots and PCM streams on a pool of OpenAL sources. Started() and Streamed() get
 * a voice from TakeVoice(), attach or queue buffers, set it with Place() and play it; Update()
 * repeats the placing from each frame's snapshot, matching voices by owner pointer. Release()
 * frees a voice but keeps its OpenAL source for reuse. Clip buffers are shared through buffers_,
 * while stream buffers belong to their voice. The OpenAL calls rely on the context that Open()
 * makes current.
 */
#include "engine/audio/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <unordered_set>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/core/Transform.h"

namespace orva::engine {
namespace {

// Our world is left-handed (+z ahead); OpenAL's is right-handed (-z ahead).
void ToAl(const Vector3& v, float out[3]) {
    out[0] = v.x, out[1] = v.y, out[2] = -v.z;
}

}  // namespace

std::unique_ptr<OpenAlDevice> OpenAlDevice::Open(std::string* error) {
    std::unique_ptr<OpenAlDevice> d(new OpenAlDevice);
    ALCdevice* device = alcOpenDevice(nullptr);
    d->device_ = device;
    if (!device) {
        if (error) *error = "no audio output device";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    d->context_ = context;
    if (!context || !alcMakeContextCurrent(context)) {
        if (error) *error = "the audio device gave no context";
        return nullptr;  // the destructor closes what was opened
    }
    if (const ALCchar* n = alcGetString(device, ALC_DEVICE_SPECIFIER)) d->name_ = n;
    // We soften by distance ourselves (the same rule the null device reports), so OpenAL only pans.
    alDistanceModel(AL_NONE);
    return d;
}

OpenAlDevice::~OpenAlDevice() {
    // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a
    // source, and the context is detached before it is destroyed.
    if (context_) {
        for (Voice& v : voices_) {
            alSourceStop(v.source);
            alDeleteSources(1, &v.source);
        }
        for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

unsigned OpenAlDevice::BufferOf(const AudioClip& clip) {
    if (auto it = buffers_.find(&clip); it != buffers_.end()) return it->second;
    ALuint buffer = 0;
    // Returning before the cache is written means a clip without samples is checked again next
    // time, whereas a failed upload is cached as 0 and not retried.
    if (clip.samples.empty() || clip.frequency <= 0) return 0;  // known by length only: silent
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, clip.samples.data(),
                 static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.frequency);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    buffers_[&clip] = buffer;  // clips live as long as the world's audio, which owns this device
    return buffer;
}

// Tries a finished voice first, then a new source up to kMaxVoices, then the oldest one-shot's
// voice; on null the callers drop the sound. The pointer is into voices_, so a later call that
// adds a voice may invalidate it.
OpenAlDevice::Voice* OpenAlDevice::TakeVoice(const void* owner, bool oneShot, bool stream) {
    for (Voice& v : voices_) {  // a finished voice is free
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        // A stream's voice is passed over even when stopped, because it may only have run dry and
        // be waiting for its next buffer.
        if (!v.stream && state != AL_PLAYING && state != AL_PAUSED) {
            Release(v);
            v = {owner, v.source, oneShot, stream, 1, ++counter_};
            return &v;
        }
    }
    if (voices_.size() < kMaxVoices) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) return nullptr;
        voices_.push_back({owner, source, oneShot, stream, 1, ++counter_});
        return &voices_.back();
    }
    Voice* oldest = nullptr;
    for (Voice& v : voices_)
        if (v.oneShot && (!oldest || v.started < oldest->started)) oldest = &v;
    // Only one-shots are taken over, so a pool full of clips and streams refuses the request.
    // Among one-shots with started 7, 3 and 9, the one with 3 goes.
    if (!oldest) return nullptr;
    Release(*oldest);
    *oldest = {owner, oldest->source, oneShot, stream, 1, ++counter_};
    return oldest;
}

// Stops a voice and gives back the buffers it queued (a stream's own).
void OpenAlDevice::Release(Voice& v) {
    // Stopping marks the queued buffers as processed, and only processed buffers can be unqueued,
    // so this must come first.
    alSourceStop(v.source);
    if (v.stream) {
        ALint queued = 0;
        alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
        std::vector<ALuint> done(static_cast<size_t>(std::max(queued, 0)));
        if (!done.empty()) alSourceUnqueueBuffers(v.source, queued, done.data());
        if (!done.empty()) alDeleteBuffers(static_cast<ALsizei>(done.size()), done.data());
    }
    // Detaching the buffer lets the same source later serve either a clip or a stream; clip
    // buffers are not deleted, as other voices may share them.
    alSourcei(v.source, AL_BUFFER, 0);
    v.owner = nullptr;
    v.stream = false;
}

void OpenAlDevice::Place(const Voice& v, float gain, float pitch, const Vector3& position, bool spatial) {
    alSourcef(v.source, AL_GAIN, std::clamp(gain * v.scale, 0.0f, 1.0f));
    // OpenAL needs a pitch above zero, so 0 and negative values are sent as 0.01.
    alSourcef(v.source, AL_PITCH, std::clamp(pitch, 0.01f, 4.0f));
    float p[3] = {0, 0, 0};
    if (spatial) ToAl(position, p);
    // A non-spatial sound sits at the origin relative to the listener, so the listener's moves do
    // not change it.
    alSourcei(v.source, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
    alSource3f(v.source, AL_POSITION, p[0], p[1], p[2]);
}

void OpenAlDevice::Started(const AudioSource& source, const AudioClip& clip, bool oneShot, float volume) {
    const ALuint buffer = BufferOf(clip);
    if (!buffer) return;
    if (!oneShot)  // a source plays one clip at a time; its one-shots go on
        for (Voice& v : voices_)
            if (v.owner == &source && !v.oneShot && !v.stream) Release(v);
    Voice* v = TakeVoice(&source, oneShot, false);
    if (!v) return;
    const float full = source.EffectiveVolume();
    // The volume passed in is already scaled, so the division recovers the one-shot's own share:
    // 0.4 from a source at 0.8 gives 0.5. Place() multiplies by it, so one-shots pass full below;
    // passing volume would apply the share twice.
    v->scale = oneShot && full > 0 ? std::clamp(volume / full, 0.0f, 1.0f) : 1;
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(v->source, AL_LOOPING, !oneShot && source.loop ? AL_TRUE : AL_FALSE);
    Place(*v, oneShot ? full : volume, source.pitch, source.transform()->position(), source.spatialBlend > 0);
    alSourcePlay(v->source);
}

void OpenAlDevice::Stopped(const AudioSource& source) {
    for (Voice& v : voices_)
        if (v.owner == &source && !v.stream) Release(v);
}

void OpenAlDevice::Streamed(const AudioStream& stream, std::span<const int16_t> samples, int sampleRateHz) {
    Voice* voice = nullptr;
    for (Voice& v : voices_)
        if (v.owner == &stream && v.stream) voice = &v;
    if (!voice && !(voice = TakeVoice(&stream, false, true))) return;
    // Give back what was heard, and refuse to hold more than the budget on the device.
    ALint processed = 0, queued = 0;
    alGetSourcei(voice->source, AL_BUFFERS_PROCESSED, &processed);
    // Heard buffers leave the queue before any restart below, since playing a stopped source
    // begins again at the head of its queue.
    if (processed > 0) {
        std::vector<ALuint> done(static_cast<size_t>(processed));
        alSourceUnqueueBuffers(voice->source, processed, done.data());
        alDeleteBuffers(processed, done.data());
    }
    alGetSourcei(voice->source, AL_BUFFERS_QUEUED, &queued);
    if (queued >= kMaxStreamBuffers) return;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size_bytes()),
                 sampleRateHz);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return;
    }
    alSourceQueueBuffers(voice->source, 1, &buffer);
    Place(*voice, stream.EffectiveVolume(), 1, stream.transform()->position(), stream.spatialBlend > 0);
    ALint state = 0;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(voice->source);  // started, or ran dry and refilled
}

void OpenAlDevice::StreamStopped(const AudioStream& stream) {
    for (Voice& v : voices_)
        if (v.owner == &stream && v.stream) Release(v);
}

void OpenAlDevice::Update(const AudioFrame& frame) {
    float at[3], fwd[3], up[3];
    ToAl(frame.listenerPosition, at);
    ToAl(frame.listenerForward, fwd);
    ToAl(frame.listenerUp, up);
    const float orientation[6] = {fwd[0], fwd[1], fwd[2], up[0], up[1], up[2]};
    alListenerfv(AL_POSITION, at);
    alListenerfv(AL_ORIENTATION, orientation);
    std::unordered_map<const void*, const AudioFrame::Voice*> live;
    for (const auto& v : frame.voices) live[v.owner] = &v;
    for (Voice& v : voices_) {
        if (!v.owner) continue;
        auto it = live.find(v.owner);
        // Several voices of one source share one entry, and each keeps its own scale, so a
        // one-shot at 0.5 stays at half its source's gain.
        if (it != live.end()) {
            Place(v, it->second->gain, it->second->pitch, it->second->position, it->second->spatial);
        } else if (v.stream) {
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) Release(v);  // heard to its end, or its stream went away
        }
        // A one-shot of a source that went away plays out where it was.
    }
}

}  // namespace orva::engine
