// Prefs.cpp -- forwards to the engine's preference store of the current world.
#include "game/core/Prefs.h"

#include "engine/assets/PreferenceStore.h"

namespace orva::game::Prefs {

namespace {
// Looks the store up on every call instead of caching it, so each access goes to the world that is
// current at that moment.
engine::PreferenceStore& Store() {
    return engine::PreferenceStore::Current();
}
}  // namespace

int GetInt(std::string_view key, int fallback) {
    return Store().GetInt(key, fallback);
}
float GetFloat(std::string_view key, float fallback) {
    return Store().GetFloat(key, fallback);
}
std::string GetString(std::string_view key, const std::string& fallback) {
    return Store().GetString(key, fallback);
}
// Tells a stored value from a fallback: GetInt with fallback 0 gives 0 for a missing key and for a
// stored 0.
bool HasKey(std::string_view key) {
    return Store().HasKey(key);
}
void SetInt(std::string_view key, int value) {
    Store().SetInt(key, value);
}
void SetFloat(std::string_view key, float value) {
    Store().SetFloat(key, value);
}
// Takes the string by value and moves it on, which spares a copy for temporaries.
void SetString(std::string_view key, std::string value) {
    Store().SetString(key, std::move(value));
}
void DeleteKey(std::string_view key) {
    Store().DeleteKey(key);
}

}  // namespace orva::game::Prefs
