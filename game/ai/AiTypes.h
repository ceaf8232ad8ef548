// AiTypes.h -- registers the bot folder's classes and connects the player side's bot hooks.
#pragma once

namespace orva::game {

void RegisterAiTypes();

}  // namespace orva::game
