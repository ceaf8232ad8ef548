// AccountsModule.cpp -- runs the accounts service inside orva-server.
#include <cstdio>

#include "apps/server/ServerOptions.h"

namespace orva::server {

// Not built yet: the service refuses to start, so orva-server says so instead of pretending.
std::unique_ptr<ServerModule> MakeAccountsModule(const ServerOptions&) { return nullptr; }

int RunAccountsCommand(const ServerOptions&, const std::vector<std::string>&) {
    std::fprintf(stderr, "accounts service is not built yet\n");
    return 2;
}

}  // namespace orva::server
