/*
 * Registers the audio enums and classes with the reflection registry, once per process however
 * often it is called.
 */
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

void RegisterAudioTypes() {
    // The lambda runs only when this static is first initialised, which C++ also guards against
    // concurrent calls.
    static const bool once = [] {
        reflect::Register<AudioRolloffMode>("AudioRolloffMode").values({{"Logarithmic", 0}, {"Linear", 1}});
        reflect::Register<AudioMixGroup>("AudioMixGroup")
            .values({{"Effects", 0}, {"Music", 1}, {"Voice", 2}});
        AudioClip::Bind();
        AudioListener::Bind();
        AudioSource::Bind();
        AudioStream::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
