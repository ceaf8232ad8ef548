/*
 * Keeps one profile's settings in a map and mirrors them to a JSON file. Open fixes the path and
 * fills the map through ReadJsonFile and Decode; LoadText decodes a string the same way. Setters
 * and deletions go through Changed, which calls Save while autosave is on, and Save rewrites the
 * whole file. Decoding fills a local map that replaces entries_ only on success, so bad text
 * cannot leave a half-filled store. Until Open sets path_, Save writes nothing and returns true.
 */
#include "engine/assets/PreferenceStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/assets/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace orva::engine {

namespace fs = std::filesystem;

// Drops other characters instead of replacing them: "My Game/2" gives "MyGame2", and "../.."
// leaves nothing and gives "default". Different names can therefore share a result, as "a.b" and
// "ab" do.
std::string SafeProfileName(std::string_view profile) {
    std::string out;
    for (char c : profile) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_') {
            out.push_back(c);
        }
    }
    if (out.empty()) out = "default";
    // Only ASCII is left by now, so the cut cannot split a multi-byte character.
    return out.substr(0, 64);
}

fs::path UserDataDirectory(std::string_view product) {
    const std::string name = SafeProfileName(product);
    // The XDG base-directory rules make a relative value invalid: it is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / name;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return fs::path(home) / ".local" / "share" / name;
    return {};
}

PreferenceStore& PreferenceStore::Of(World& w) {
    return w.Static<PreferenceStore>();
}

PreferenceStore& PreferenceStore::Current() {
    World* w = World::Current();
    // Of dereferences w next, so this call must not return.
    if (!w) FailNoCurrentWorld("PreferenceStore::Current");
    return Of(*w);
}

// File layout: {"version": 1, "entries": {"key": {"int": 3} | {"float": 0.5} | {"string": "x"}}}
static bool Decode(const net::Value& v,
                   std::map<std::string, std::variant<int, float, std::string>, std::less<>>& out,
                   std::string& error) {
    auto* entries = v["entries"].tryGet<net::ValueTable>();
    if (v["version"].asInt(-1) != 1 || !entries) {
        error = "not a preference file";
        return false;
    }
    // On a bad entry, out keeps what was decoded before it, so callers pass a scratch map.
    for (auto& [key, e] : *entries) {
        // ParseJson turns an integer too large for int into a long, which fails this test, and the
        // whole file is then refused.
        if (e.has("int") && e["int"].is<int32_t>()) {
            out[key] = e["int"].get<int32_t>();
        } else if (e.has("float") && e["float"].isNumber()) {
            out[key] = e["float"].asFloat();
        } else if (e.has("string") && e["string"].is<std::string>()) {
            out[key] = e["string"].get<std::string>();
        } else {
            error = "bad entry " + key;
            return false;
        }
    }
    return true;
}

bool PreferenceStore::Open(const fs::path& directory, std::string_view profile) {
    // Cleared first, so a missing or damaged file leaves no entries of a previously opened
    // profile.
    entries_.clear();
    std::error_code ec;
    fs::create_directories(directory, ec);
    path_ = directory / (SafeProfileName(profile) + ".prefs.json");
    // A first run creates no file here; the first Save does.
    if (!fs::exists(path_, ec)) return true;
    net::Value v;
    std::string error;
    std::map<std::string, Entry, std::less<>> loaded;
    if (ReadJsonFile(path_, v, error) && Decode(v, loaded, error)) {
        entries_ = std::move(loaded);
        return true;
    }
    // Keep the damaged file for inspection and start over with an empty store.
    Log::Error("preferences corrupt, starting empty: " + path_.string() + " (" + error + ")");
    fs::path aside = path_;
    aside += ".corrupt";
    // The rename must come before Save, which would otherwise overwrite the damaged file. It
    // replaces an older ".corrupt" file. entries_ is still empty, so Save writes an empty store,
    // whatever autoSave_ says.
    fs::rename(path_, aside, ec);
    Save();
    return false;
}

// Leaves path_ alone and does not save; the next Save writes the new entries to the current path.
bool PreferenceStore::LoadText(std::string_view text, std::string& error) {
    net::Value v;
    std::map<std::string, Entry, std::less<>> loaded;
    if (!ParseJson(text, v, error) || !Decode(v, loaded, error)) return false;
    entries_ = std::move(loaded);
    return true;
}

int PreferenceStore::GetInt(std::string_view key, int fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    // get_if gives null for another kind and nothing is converted: 3 stored by SetInt is not
    // readable through GetFloat.
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string PreferenceStore::GetString(std::string_view key, const std::string& fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : fallback;
}

bool PreferenceStore::HasKey(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

void PreferenceStore::SetInt(std::string_view key, int value) {
    // Assigning to the variant also replaces a value of another kind under the same key.
    entries_[std::string(key)] = value;
    Changed();
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    entries_[std::string(key)] = std::isfinite(value) ? value : 0.0f;  // JSON has no NaN
    Changed();
}

void PreferenceStore::SetString(std::string_view key, std::string value) {
    entries_[std::string(key)] = std::move(value);
    Changed();
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = entries_.find(key);
    // An absent key changes nothing, so the file is not rewritten.
    if (it == entries_.end()) return;
    entries_.erase(it);
    Changed();
}

void PreferenceStore::DeleteAll() {
    entries_.clear();
    Changed();
}

// Save's result is dropped: after a failed write the new value stays in memory and only the log
// tells. Each change writes the full file, so for many changes turn autosave off and call Save
// once.
void PreferenceStore::Changed() {
    if (autoSave_) Save();
}

bool PreferenceStore::Save() {
    if (path_.empty()) return true;  // in-memory store
    net::ValueTable entries;
    for (auto& [key, e] : entries_) {
        if (auto* i = std::get_if<int>(&e)) entries[key] = net::ValueTable{{"int", *i}};
        if (auto* f = std::get_if<float>(&e))
            entries[key] = net::ValueTable{{"float", static_cast<double>(*f)}};
        if (auto* s = std::get_if<std::string>(&e)) entries[key] = net::ValueTable{{"string", *s}};
    }
    std::string text = WriteJson(net::ValueTable{{"version", 1}, {"entries", std::move(entries)}}, true);
    // Same directory, hence same file system, which rename needs to replace the store in one step.
    fs::path tmp = path_;
    tmp += ".tmp";
    // O_TRUNC discards what an interrupted save left behind; 0600 lets only the owner read or
    // write the file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("preferences not saved: cannot write " + tmp.string() + ": " + std::strerror(errno));
        return false;
    }
    size_t written = 0;
    // write may take only part of the data: if 3000 of 5000 bytes go out, the next call starts at
    // offset 3000 with 2000 left.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a power loss could leave the final name
    // on an incomplete file.
    bool ok = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        Log::Error("preferences not saved: write failed for " + tmp.string());
        return false;
    }
    if (crashBeforeRename_) return false;
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        Log::Error("preferences not saved: rename failed for " + path_.string() + ": " +
                   std::strerror(errno));
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(path_.parent_path().empty() ? "." : path_.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so failing to open the directory does not fail the save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace orva::engine
