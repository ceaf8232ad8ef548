// MessageTarget.h -- who an in-room chat line is for.
#pragma once

#include <cstdint>

namespace orva::game {

enum class MessageTarget : int32_t { All = 0, Team = 1 };

}  // namespace orva::game
