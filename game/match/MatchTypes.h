// MatchTypes.h -- the reflection table of the match flow's components (scene files, calls by name).
#pragma once

namespace orva::game {

// Safe to call more than once; programs call it before loading a game scene.
void RegisterMatchTypes();

}  // namespace orva::game
