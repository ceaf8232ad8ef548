// PlayerServicesTypes.cpp -- game/player_services's list of reflected components.
#include "game/player_services/PlayerServicesTypes.h"

#include "game/player_services/vg_BanSystem.h"

namespace orva::game {

void RegisterPlayerServicesTypes() {
    static const bool once = [] {
        vg_BanSystem::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
