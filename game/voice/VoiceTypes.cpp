/*
 * Registers the voice chat component with the reflection registry once, ignoring repeated calls.
 */
#include "game/voice/VoiceTypes.h"

#include "game/voice/vg_VoiceChat.h"

namespace orva::game {

void RegisterVoiceTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    vg_VoiceChat::Bind();
}

}  // namespace orva::game
