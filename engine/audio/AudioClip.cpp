/*
 * Registers AudioClip and three of its fields for reflection; samples is left out, and
 * Audio::FindClip fills it.
 */
#include "engine/audio/AudioClip.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void AudioClip::Bind() {
    reflect::Register<AudioClip>("AudioClip")
        .base<DataAsset>()
        .field("length", &AudioClip::length)
        .field("frequency", &AudioClip::frequency)
        .field("channels", &AudioClip::channels);
}

}  // namespace orva::engine
