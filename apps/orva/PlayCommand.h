// PlayCommand.h -- `orva play`: the game world with its services, run in the desktop window.
#pragma once

#include <cstdint>
#include <string>

#include "apps/orva/SimOptions.h"

namespace orva::app {

int RunPlay(const PlayOptions& options);

// Where --server HOST (HOST, HOST:PORT, or an http(s) URL for the account service) points.
struct ServerAddress {
    std::string host;
    uint16_t roomPort = 5055;
    std::string accountsHostPath;  // "http://HOST:8080/orva/"
};
// False when HOST holds anything but a host name or address and an optional port.
bool ParseServerAddress(const std::string& server, ServerAddress& out);
// True when the host name resolves to an address; false with the resolver's reason.
bool ResolveHost(const std::string& host, std::string* error);

}  // namespace orva::app
