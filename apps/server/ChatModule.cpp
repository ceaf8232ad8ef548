// ChatModule.cpp -- runs the chat service inside orva-server.
#include <cstdio>

#include "apps/server/ServerOptions.h"

namespace orva::server {

// Not built yet: the service refuses to start, so orva-server says so instead of pretending.
std::unique_ptr<ServerModule> MakeChatModule(const ServerOptions&) { return nullptr; }

}  // namespace orva::server
