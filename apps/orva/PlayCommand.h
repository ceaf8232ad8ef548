// PlayCommand.h -- `orva play`: the game world with its services, run in the desktop window.
#pragma once

#include <string>

#include "apps/orva/SimOptions.h"

namespace orva::engine {
class Assets;
}

namespace orva::app {

int RunPlay(const PlayOptions& options);

// The scene a newcomer starts in: the menu when the content has it, otherwise the first scene of
// the build list after the sign-in scene that exists on disk; empty when there is none.
std::string FirstPlayableScene(engine::Assets& assets);

// The account service address for --server HOST (HOST, HOST:PORT or a full http(s) URL); empty
// when HOST holds anything but a host name, address and port.
std::string AccountsHostPathFor(const std::string& server);

}  // namespace orva::app
