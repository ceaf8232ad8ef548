/*
 * Passes the listener's volume and pause straight through to Audio::Current(), so no listener
 * instance is needed to read or set them, while enabling and disabling register the component with
 * the Audio of its own world.
 */
#include "engine/audio/AudioListener.h"

#include "engine/audio/Audio.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

float AudioListener::volume() {
    return Audio::Current().volume();
}

void AudioListener::setVolume(float v) {
    Audio::Current().setVolume(v);
}

bool AudioListener::pause() {
    return Audio::Current().paused();
}

void AudioListener::setPause(bool p) {
    Audio::Current().setPaused(p);
}

void AudioListener::OnEnable() {
    Audio::Of(world()).Register(this);
}

void AudioListener::OnDisable() {
    Audio::Of(world()).Unregister(this);
}

void AudioListener::Bind() {
    reflect::Register<AudioListener>("AudioListener").base<Component>();
}

}  // namespace orva::engine
