// TeamTint.h -- characters wear the same team colour as their name plates and the HUD.
#pragma once

#include "game/core/Enums.h"

namespace orva::engine {
class GameObject;
}

namespace orva::game {

// Sets the colour of every model under root that its template tints (a colour other than white) to
// the team's colour from the game data. Teamless characters (free-for-all) keep their template colour.
void TintCharacter(engine::GameObject& root, Team team);

}  // namespace orva::game
