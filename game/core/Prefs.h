// Prefs.h -- the game's access to the current world's preference store (one per simulated device).
// Booleans are stored as the int 1 or 0.
#pragma once

#include <string>
#include <string_view>

namespace orva::game::Prefs {

int GetInt(std::string_view key, int fallback = 0);
float GetFloat(std::string_view key, float fallback = 0);
std::string GetString(std::string_view key, const std::string& fallback = {});
bool HasKey(std::string_view key);
void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string value);
void DeleteKey(std::string_view key);

}  // namespace orva::game::Prefs
