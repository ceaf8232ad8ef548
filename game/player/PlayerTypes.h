// PlayerTypes.h -- registers the movement components and records with the reflection registry
// (player templates and map scenes name them). Safe to call more than once.
#pragma once

namespace orva::game {
void RegisterPlayerMovementTypes();
}
