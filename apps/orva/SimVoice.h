// SimVoice.h -- the voice part of `orva sim --voice-tone HZ`: the first device talks a tone read from a
// generated WAV file; at the end every other device reports what it heard and how late.
#pragma once

#include <string>
#include <vector>

namespace orva::engine {
class World;
}

namespace orva::app {

// Writes the tone file and gives the world a microphone reading it; false with *error.
bool FeedToneIntoVoice(engine::World& world, float frequencyHz, std::string* error);
// One line per listening device: frames that arrived from the talker, frames played, the tone's
// match in what was decoded, and the mouth-to-ear latency.
void PrintVoiceReport(const std::vector<engine::World*>& worlds, const std::vector<std::string>& names,
                      float frequencyHz);

}  // namespace orva::app
