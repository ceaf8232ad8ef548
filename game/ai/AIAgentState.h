// AIAgentState.h -- the bot agent's behaviour states (names spelled as the wire and debug trail use them).
#pragma once

#include <cstdint>

namespace orva::game {

enum class AIAgentState : int32_t { Idle = 0, Patroling = 1, Following = 2, Covering = 3, Looking = 4, Searching = 5 };

}  // namespace orva::game
