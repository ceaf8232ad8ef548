// EmbeddedAccounts.cpp -- start-up of the in-process account service.
#include "services/accounts/EmbeddedAccounts.h"

#include <filesystem>

namespace orva::accounts {

// Runs the account service in-process on loopback over a SQLite file and works out the address a
// client must use for it. StartEmbeddedAccounts leaves the port to the system, so LoopbackHostPath
// needs the port of a server that has already started.
std::string LoopbackHostPath(const std::string& hostPath, int port) {
    size_t scheme = hostPath.find("://");
    // The search starts past "://" so its slashes are not taken for the path; no later slash gives
    // "/".
    size_t slash = hostPath.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string path = slash == std::string::npos ? "/" : hostPath.substr(slash);
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::unique_ptr<AccountServer> StartEmbeddedAccounts(const nlohmann::json& clientAsset,
                                                     const std::string& dataDir, std::string* error,
                                                     LogSink log) {
    AccountsConfig config;
    config.applyClientAsset(clientAsset);
    // Set after the asset is applied, so the asset cannot override it.
    config.emailVerification = "never";
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) return *error = "cannot create " + dataDir + ": " + ec.message(), nullptr;
    try {
        auto server = std::make_unique<AccountServer>(
            OpenSqlite((std::filesystem::path(dataDir) / "accounts.db").string()), config, std::move(log));
        if (!server->start("127.0.0.1", 0, error)) return nullptr;
        return server;
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
}

}  // namespace orva::accounts
