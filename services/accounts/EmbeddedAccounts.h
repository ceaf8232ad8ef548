// EmbeddedAccounts.h -- the account service inside the game process (orva play / orva sim with no
// server configured): loopback only, a free port, a SQLite file in the player's data folder.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "services/accounts/AccountServer.h"

namespace orva::accounts {

// `clientAsset` is the game's LoginDataBasePro asset as JSON: base path, script names and secret
// come from it, so the embedded service answers exactly where the client will ask. Accounts are
// active at once (there is no mailbox on loopback). Returns null with `error` set on failure.
std::unique_ptr<AccountServer> StartEmbeddedAccounts(const nlohmann::json& clientAsset,
                                                     const std::string& dataDir, std::string* error,
                                                     LogSink log = {});

// "http://127.0.0.1:<port><path of hostPath>": the host path to give the client after start-up.
std::string LoopbackHostPath(const std::string& hostPath, int port);

}  // namespace orva::accounts
