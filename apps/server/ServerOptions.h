// ServerOptions.h -- what orva-server was told by its flags and config file, handed to every service module.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/accounts/AccountDefaults.h"

namespace orva::server {

struct ServerOptions {
    std::string configPath;        // --config; empty: <dataDir>/orva-server.json
    std::string loadedConfigPath;  // the file actually read (empty: defaults only)
    std::string dataDir = "./orva-data";
    std::string databaseUrl;  // empty: sqlite:<dataDir>/orva.db
    std::string bindHost = "0.0.0.0";
    int roomPort = 5055;                            // UDP
    int chatPort = 5056;                            // TCP
    int httpPort = accounts::kDefaultAccountsPort;  // TCP
    bool room = true, chat = true, accounts = true;
    bool metrics = false;    // off unless asked for: it tells anyone who reaches it the server's load
    int metricsPort = 9464;  // TCP
    std::string metricsBind = "127.0.0.1";
    nlohmann::json config = nlohmann::json::object();  // whole config file; each module reads its section

    // The section of the config file for one service ("room", "chat", "accounts"), or an empty object.
    const nlohmann::json& section(const char* name) const;
    std::string sqlitePathOr(const std::string& fileName) const;  // "<dataDir>/<fileName>"
};

// A service that orva-server can run. start() binds its sockets and begins serving on its own
// threads; the log line it prints names the address it listens on. stop() returns once nothing
// that was answered can still be lost.
class ServerModule {
  public:
    virtual ~ServerModule() = default;
    virtual const char* name() const = 0;
    virtual bool start(std::string* error) = 0;
    virtual void stop() = 0;
    // Appends this service's figures in the Prometheus text format; safe from any thread.
    virtual void metrics(std::string& /*out*/) const {}
};

std::unique_ptr<ServerModule> MakeRoomModule(const ServerOptions& options);
std::unique_ptr<ServerModule> MakeChatModule(const ServerOptions& options);
std::unique_ptr<ServerModule> MakeAccountsModule(const ServerOptions& options);
// Serves GET /metrics with the figures of `modules` (which must outlive it).
std::unique_ptr<ServerModule> MakeMetricsModule(const ServerOptions& options,
                                                std::vector<const ServerModule*> modules);

// `orva-server accounts <command> ...` (for example `outbox`); returns the process exit code.
int RunAccountsCommand(const ServerOptions& options, const std::vector<std::string>& args);

}  // namespace orva::server
