#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioSource.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

void RegisterAudioTypes() {
    static const bool once = [] {
        reflect::Register<AudioRolloffMode>("AudioRolloffMode").values({{"Logarithmic", 0}, {"Linear", 1}});
        AudioClip::Bind();
        AudioListener::Bind();
        AudioSource::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
