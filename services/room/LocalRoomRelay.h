// LocalRoomRelay.h -- the real relay on the in-process network, for a client's offline mode.
#pragma once

#include "net/LocalRelay.h"
#include "services/room/RoomServer.h"

namespace orva::room {

// What RoomClient's offline mode runs: the same RoomServer as orva-server, with one client on it.
net::LocalRelayFactory OfflineRelay(RoomServerConfig config = {});

}  // namespace orva::room
