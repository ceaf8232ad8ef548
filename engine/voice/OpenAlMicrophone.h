// OpenAlMicrophone.h -- the default capture device through OpenAL, 48 kHz mono 16-bit.
#pragma once

#include <memory>
#include <string>

#include "engine/voice/Microphone.h"

namespace orva::engine::voice {

// nullptr with *error when no capture device can be opened (no microphone, or none allowed).
std::unique_ptr<Microphone> OpenDefaultMicrophone(std::string* error);

}  // namespace orva::engine::voice
