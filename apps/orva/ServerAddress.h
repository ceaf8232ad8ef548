// ServerAddress.h -- where `--server HOST` points the relay, the lobby chat and the account service.
#pragma once

#include <cstdint>
#include <string>

namespace orva::app {

struct ServerAddress {
    std::string host;
    uint16_t roomPort = 5055;
    uint16_t chatPort = 5056;
    uint16_t accountsPort = 8080;
    std::string scheme = "http://";
    // "http://HOST:8080/orva/": what the account requests are sent to.
    std::string AccountsHostPath() const;
};

// --room-port, --chat-port and --accounts-port; 0 leaves the address's port.
struct ServerPorts {
    uint16_t room = 0, chat = 0, accounts = 0;
};
void ApplyPortFlags(const ServerPorts& ports, ServerAddress& address);

// HOST, HOST:ROOMPORT or an http(s) URL; false when it holds anything but a host name or address
// and an optional port (no path, query or credentials).
bool ParseServerAddress(const std::string& server, ServerAddress& out);
// A port flag's value, 1 to 65535.
bool ParsePort(const std::string& text, uint16_t& out);
// True when the host name resolves to an address; false with the resolver's reason.
bool ResolveHost(const std::string& host, std::string* error);

}  // namespace orva::app
