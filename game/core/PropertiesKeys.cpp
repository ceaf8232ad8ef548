// PropertiesKeys.cpp -- preference helpers over the current world's store.
#include "game/core/PropertiesKeys.h"

#include "game/core/Prefs.h"
#include "game/core/TextFormat.h"

namespace orva::game {

// This carries no player name, so every player name used on this device shares the one class
// choice.
std::string PropertiesKeys::PlayerClassKey() {
    return Format("{0}.playerclass", ProductName);
}

// The stored name is read on each call, so the key changes with it: with Ann stored it is
// "Ann.orva.coins".
std::string PropertiesKeys::UserCoins() {
    return Format("{0}.orva.coins", Prefs::GetString(PlayerName));
}

std::string PropertiesKeys::GetUniqueKey(std::string_view key) {
    return Format("{0}.{1}.{2}", CompanyName, ProductName, key);
}

bool PropertiesKeys::GetBoolPrefs(std::string_view key, bool defaultValue) {
    return Prefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

void PropertiesKeys::SetBoolPrefs(std::string_view key, bool value) {
    Prefs::SetInt(key, value ? 1 : 0);
}

}  // namespace orva::game
