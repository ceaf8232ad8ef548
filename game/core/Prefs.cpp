// Prefs.cpp -- forwards to the engine's preference store of the current world.
#include "game/core/Prefs.h"

#if __has_include("engine/assets/PreferenceStore.h")
#include "engine/assets/PreferenceStore.h"
namespace orva::game::Prefs {
namespace {
engine::PreferenceStore& Store() {
    return engine::PreferenceStore::Current();
}
}  // namespace
}  // namespace orva::game::Prefs
#else
// Until the asset layer is built: an in-memory store per world with the same read rules.
#include <map>
#include <variant>

#include "engine/core/World.h"
namespace orva::game::Prefs {
namespace {
class MemoryStore {
  public:
    int GetInt(std::string_view k, int f) const { return Get<int>(k, f); }
    float GetFloat(std::string_view k, float f) const { return Get<float>(k, f); }
    std::string GetString(std::string_view k, const std::string& f) const { return Get<std::string>(k, f); }
    bool HasKey(std::string_view k) const { return entries_.find(k) != entries_.end(); }
    void SetInt(std::string_view k, int v) { entries_[std::string(k)] = v; }
    void SetFloat(std::string_view k, float v) { entries_[std::string(k)] = v; }
    void SetString(std::string_view k, std::string v) { entries_[std::string(k)] = std::move(v); }
    void DeleteKey(std::string_view k) {
        if (auto it = entries_.find(k); it != entries_.end()) entries_.erase(it);
    }

  private:
    template <class T>
    T Get(std::string_view k, const T& fallback) const {
        auto it = entries_.find(k);
        if (it == entries_.end()) return fallback;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : fallback;
    }
    std::map<std::string, std::variant<int, float, std::string>, std::less<> > entries_;
};
MemoryStore& Store() {
    return engine::WorldStatic<MemoryStore>::Get();
}
}  // namespace
}  // namespace orva::game::Prefs
#endif

namespace orva::game::Prefs {

int GetInt(std::string_view key, int fallback) {
    return Store().GetInt(key, fallback);
}
float GetFloat(std::string_view key, float fallback) {
    return Store().GetFloat(key, fallback);
}
std::string GetString(std::string_view key, const std::string& fallback) {
    return Store().GetString(key, fallback);
}
bool HasKey(std::string_view key) {
    return Store().HasKey(key);
}
void SetInt(std::string_view key, int value) {
    Store().SetInt(key, value);
}
void SetFloat(std::string_view key, float value) {
    Store().SetFloat(key, value);
}
void SetString(std::string_view key, std::string value) {
    Store().SetString(key, std::move(value));
}
void DeleteKey(std::string_view key) {
    Store().DeleteKey(key);
}

}  // namespace orva::game::Prefs
