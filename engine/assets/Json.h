// Json.h -- JSON text <-> Value, used by every file the engine reads (scenes, templates, assets, prefs).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "net/Value.h"

namespace orva::engine {

inline constexpr int kMaxJsonDepth = 64;

// Integers become int (or long when they do not fit), other numbers double, objects tables.
// False with error filled on malformed text.
bool ParseJson(std::string_view text, net::Value& out, std::string& error);
bool ReadJsonFile(const std::filesystem::path& path, net::Value& out, std::string& error);
std::string WriteJson(const net::Value& v, bool pretty = false);

}  // namespace orva::engine
