// SimLobby.h -- the lobby step of `orva sim`: N device worlds against one embedded relay (or the relays
// a region file names), each loading the lobby scene and driven through the lobby's own operations.
#pragma once

#include <filesystem>

#include "apps/orva/LobbyDevice.h"
#include "apps/orva/SimOptions.h"

namespace orva::app {

// Runs the lobby step and then the joined map for o.seconds; 0 when every device loaded the map.
int RunLobbySim(const SimOptions& o, const std::filesystem::path& content);

}  // namespace orva::app
