// ServerConfig.h -- orva-server's config file: every key with its default, the file kept in the data
// folder, unknown keys reported with the closest known one, and the checks run before any service listens.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/server/ServerOptions.h"
#include "net/AccountProtocol.h"

namespace orva::server {

// The request-hash secret the shipped client uses out of the box. It is public (it ships in the client),
// so a server still using it warns at start-up; a deployment sets its own on both sides.
inline constexpr const char* kPublicDefaultSecret = net::account::kPublicDefaultSecret;
inline constexpr const char* kConfigFileName = "orva-server.json";

// The complete config with every key at its default value.
nlohmann::json DefaultConfig();

// Dotted names ("room.maxPeers") of keys in `file` that the defaults do not know, each with the
// closest known key (empty when nothing is close).
struct UnknownKey {
    std::string key;
    std::string suggestion;
};
std::vector<UnknownKey> FindUnknownKeys(const nlohmann::json& file, const nlohmann::json& defaults);

// Reads the config: the --config file, else <data>/orva-server.json, which is written with every
// default on first start (when `writeDefault`). Flags given on the command line win over the file.
// Unknown keys are printed as warnings (and kept in `unknown`). False with *error on a bad file.
bool LoadConfig(ServerOptions& o, bool writeDefault, std::vector<UnknownKey>* unknown, std::string* error);

// Everything that can be checked without opening a socket: at least one service, ports, database
// URL, paths and values of each section. Returns every problem found (empty when fine).
std::vector<std::string> ValidateConfig(const ServerOptions& o);

// The effective config after file and flags, with secrets masked, for `orva-server check-config`.
nlohmann::json EffectiveConfig(const ServerOptions& o);

// Resolves a path from the config: absolute paths stay, relative ones are taken from the data folder.
std::string DataPath(const ServerOptions& o, const std::string& path);

bool IsPostgresUrl(const std::string& url);

}  // namespace orva::server
