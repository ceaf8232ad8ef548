// AudioStream.h -- a source fed with 16-bit mono PCM as it arrives (a remote speaker's voice), played
// in order at the rate each buffer names, within a byte budget so a sender cannot grow it.
#pragma once

#include <cstdint>
#include <span>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"

namespace orva::engine {

class AudioStream : public Component {
  public:
    static void Bind();
    float volume = 1;
    float spatialBlend = 0;  // 0: 2D, 1: fully 3D
    float minDistance = 1, maxDistance = 30;
    AudioMixGroup group = AudioMixGroup::Voice;
    // What may wait to be played; a buffer that does not fit is refused whole.
    int maxQueuedBytes = 96000;  // one second at 48 kHz

    // Queues samples to play after what is queued. False (nothing queued) for an empty buffer, a rate
    // outside 8-96 kHz, or a buffer over the budget.
    bool Queue(std::span<const int16_t> samples, int sampleRateHz);
    // Drops what is queued.
    void Stop();

    bool isPlaying() const { return queuedSeconds_ > 0; }
    float queuedSeconds() const { return queuedSeconds_; }
    int queuedBytes() const { return queuedBytes_; }
    uint64_t refusedBuffers() const { return refused_; }
    // Volume as heard, as for an AudioSource.
    float EffectiveVolume() const;

    void OnEnable() override;
    void OnDisable() override;
    void Step(float dtSeconds);

  private:
    struct Pending {
        int bytes;
        float seconds;
    };
    std::vector<Pending> pending_;  // oldest first; the head is the one playing
    float queuedSeconds_ = 0;
    int queuedBytes_ = 0;
    uint64_t refused_ = 0;
};

}  // namespace orva::engine
