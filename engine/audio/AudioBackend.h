// AudioBackend.h -- where a world's sounds go: the interface a device (or the null device) implements.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Vector3.h"

namespace orva::engine {

class AudioClip;
class AudioSource;
class AudioStream;

// Mixer groups, each with a volume from the settings under the master volume.
enum class AudioMixGroup { Effects, Music, Voice };

// What the listener hears from, once a frame: the listener's pose and every live source.
struct AudioFrame {
    struct Voice {
        const void* owner = nullptr;  // the AudioSource or AudioStream (identity only)
        float gain = 0;               // volume as heard, distance attenuation included
        float pitch = 1;
        Vector3 position;
        bool spatial = false;
    };
    Vector3 listenerPosition, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    std::vector<Voice> voices;
};

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // A source starts its clip (or a one-shot over it) at the volume as heard.
    virtual void Started(const AudioSource& source, const AudioClip& clip, bool oneShot, float volume) = 0;
    // A source stops its clip and its one-shots.
    virtual void Stopped(const AudioSource& source) = 0;
    // Samples a stream plays after those it queued before; StreamStopped drops what is left.
    virtual void Streamed(const AudioStream&, std::span<const int16_t>, int /*sampleRateHz*/) {}
    virtual void StreamStopped(const AudioStream&) {}
    // Once a frame, after every source stepped.
    virtual void Update(const AudioFrame&) {}
};

}  // namespace orva::engine
