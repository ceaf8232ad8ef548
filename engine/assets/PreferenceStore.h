// PreferenceStore.h -- key -> int / float / string settings of one device profile, saved atomically.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace orva::engine {

class World;

class PreferenceStore {
  public:
    // In memory only (nothing is written) until Open is called.
    PreferenceStore() = default;
    // Reads the profile's file; a missing file is an empty store, a corrupt one is reported, kept
    // aside as "<file>.corrupt" and replaced by an empty store.
    bool Open(const std::filesystem::path& directory, std::string_view profile);
    const std::filesystem::path& path() const { return path_; }
    // Replaces the entries with those of a file's text; false (entries untouched) when malformed.
    bool LoadText(std::string_view text, std::string& error);

    // Reads give the fallback when the key is absent or holds another kind of value.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0) const;
    std::string GetString(std::string_view key, const std::string& fallback = {}) const;
    bool HasKey(std::string_view key) const;

    // Writes are saved at once when autoSave is on (the default), else on Save().
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string value);
    void DeleteKey(std::string_view key);
    void DeleteAll();
    void setAutoSave(bool on) { autoSave_ = on; }

    // Writes a temporary file next to the store, flushes it and renames it over the store, so a
    // crash leaves either the old or the new file. False (logged) on failure.
    bool Save();

    // Test seam: stop Save after writing the temporary file, as a crash before the rename would.
    void SimulateCrashBeforeRename(bool on) { crashBeforeRename_ = on; }

    // The current world's store (one per world, i.e. per simulated device).
    static PreferenceStore& Current();
    static PreferenceStore& Of(World& w);

  private:
    using Entry = std::variant<int, float, std::string>;
    void Changed();
    std::map<std::string, Entry, std::less<>> entries_;
    std::filesystem::path path_;
    bool autoSave_ = true;
    bool crashBeforeRename_ = false;
};

// The folder for a product's per-user data by the XDG rules: $XDG_DATA_HOME/<product> when that is an
// absolute path, else $HOME/.local/share/<product>; empty when neither is known.
std::filesystem::path UserDataDirectory(std::string_view product);

// Profile names become file names, so only letters, digits, '-' and '_' are kept.
std::string SafeProfileName(std::string_view profile);

}  // namespace orva::engine
