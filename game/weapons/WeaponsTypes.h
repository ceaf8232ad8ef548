// WeaponsTypes.h -- registers the weapon components and records with the reflection registry (the
// player templates and maps name them). Safe to call more than once.
#pragma once

namespace orva::game {
void RegisterWeaponsTypes();
}
