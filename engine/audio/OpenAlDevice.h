// OpenAlDevice.h -- the sound card through OpenAL: one buffer per clip, a voice per playing clip or
// one-shot, a queue of buffers per stream, gains and places refreshed once a frame.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace orva::engine {

class OpenAlDevice : public AudioBackend {
  public:
    // The default output device, or nullptr with *error when there is none (no sound hardware, a
    // headless machine): the caller keeps the null device then.
    static std::unique_ptr<OpenAlDevice> Open(std::string* error);
    ~OpenAlDevice() override;
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    const std::string& deviceName() const { return name_; }

    void Started(const AudioSource& source, const AudioClip& clip, bool oneShot, float volume) override;
    void Stopped(const AudioSource& source) override;
    void Streamed(const AudioStream& stream, std::span<const int16_t> samples, int sampleRateHz) override;
    void StreamStopped(const AudioStream& stream) override;
    void Update(const AudioFrame& frame) override;

    // Voices sounding at once; past this a new one-shot takes the oldest one-shot's voice.
    static constexpr size_t kMaxVoices = 48;
    // Buffers one stream may hold on the device (about a second of 20 ms frames).
    static constexpr int kMaxStreamBuffers = 50;

  private:
    OpenAlDevice() = default;
    struct Voice {
        const void* owner = nullptr;
        unsigned source = 0;
        bool oneShot = false, stream = false;
        float scale = 1;  // a one-shot's share of its source's volume
        uint64_t started = 0;
    };
    unsigned BufferOf(const AudioClip& clip);
    Voice* TakeVoice(const void* owner, bool oneShot, bool stream);
    void Release(Voice& v);
    void Place(const Voice& v, float gain, float pitch, const Vector3& position, bool spatial);

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    std::string name_;
    std::unordered_map<const AudioClip*, unsigned> buffers_;
    std::vector<Voice> voices_;
    uint64_t counter_ = 0;
};

}  // namespace orva::engine
