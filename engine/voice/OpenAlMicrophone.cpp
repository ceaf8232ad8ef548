/*
 * Adapts an OpenAL capture device to the Microphone interface. The factory opens the device and
 * hands it to an object that starts capture at once; OpenAL then buffers samples by itself, and
 * Read takes them out one whole frame at a time, without waiting.
 */
#include "engine/voice/OpenAlMicrophone.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {
namespace {

class OpenAlMicrophone : public Microphone {
  public:
    explicit OpenAlMicrophone(ALCdevice* device) : device_(device) { alcCaptureStart(device_); }
    // The object owns the device, so it stops capture first and then closes the handle.
    ~OpenAlMicrophone() override {
        alcCaptureStop(device_);
        alcCaptureCloseDevice(device_);
    }
    bool Read(std::vector<int16_t>& frame, double) override {
        ALCint ready = 0;
        alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &ready);
        // A partial frame stays in the device's buffer: with 700 samples ready nothing is taken,
        // and a later call finds them still in order.
        if (ready < kFrameSamples) return false;
        frame.resize(kFrameSamples);
        alcCaptureSamples(device_, frame.data(), kFrameSamples);
        return true;
    }

  private:
    ALCdevice* device_;
};

}  // namespace

std::unique_ptr<Microphone> OpenDefaultMicrophone(std::string* error) {
    // Half a second of room, so a slow frame loses nothing.
    ALCdevice* device = alcCaptureOpenDevice(nullptr, kSampleRateHz, AL_FORMAT_MONO16, kSampleRateHz / 2);
    if (!device) {
        if (error) *error = "no audio capture device";
        return nullptr;
    }
    return std::make_unique<OpenAlMicrophone>(device);
}

}  // namespace orva::engine::voice
