// VoiceTypes.h -- registration of the voice chat's types.
#pragma once

namespace orva::game {
void RegisterVoiceTypes();
}
