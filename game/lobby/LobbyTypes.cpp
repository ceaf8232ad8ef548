// LobbyTypes.cpp -- game/lobby's list of reflected components.
#include "game/lobby/LobbyTypes.h"

#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_NetworkStatistics.h"
#include "game/lobby/vg_RoomInfo.h"

namespace orva::game {

void RegisterLobbyTypes() {
    // The static's initialiser runs on the first call and does the binding; later calls find it
    // set and register nothing twice.
    static const bool once = [] {
        vg_Lobby::Bind();
        vg_RoomInfo::Bind();
        vg_NetworkStatistics::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
