// ClientSecret.h -- the request-hash secret the client shares with its account service: a deployment
// setting, not a constant. From --secret-file, else the file "accounts-secret" in the user's data
// folder, else the shipped configuration (the public default, which a default orva-server also uses).
#pragma once

#include <filesystem>
#include <string>

namespace orva::app {

// Sets the current world's web-service asset's secret. False with `error` set when a named or found
// file cannot be read or holds no usable secret. Warns on stderr when the public default is in use.
bool ApplyClientSecret(const std::string& flagFile, std::string* error);

// The secret in a file: its first line without the line end; empty with `error` set when unusable.
std::string ReadSecretFile(const std::filesystem::path& file, std::string* error);

}  // namespace orva::app
