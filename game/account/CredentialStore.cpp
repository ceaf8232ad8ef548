// CredentialStore.cpp -- sealed secrets on disk. File layout: "ORVACRED1" + 24-byte nonce + secretbox
// of a JSON object of the entries.
#include "game/account/CredentialStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/assets/PreferenceStore.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace orva::game {
namespace fs = std::filesystem;

namespace {

// The array also holds the closing zero, so the length is sizeof minus one: 9 bytes for
// "ORVACRED1". Only those 9 go into the file.
constexpr char kMagic[] = "ORVACRED1";
constexpr size_t kMagicLen = sizeof kMagic - 1;

struct StoreStatics {
    CredentialStore store;
    bool opened = false;
};

// False means the file could not be opened; an empty file still gives true with empty text, so
// callers check the size themselves.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Creates or replaces `p` with mode 0600 through a temporary file and a rename.
bool WritePrivate(const fs::path& p, const std::string& data, std::string& error) {
    // The temporary file lies in the same folder, so the rename stays on one file system and swaps
    // the old file for the new one in a single step.
    const fs::path tmp = p.string() + ".tmp";
    // The mode given to open counts only when the file is created; a leftover temporary file gets
    // 0600 from the fchmod below.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return error = "cannot write " + tmp.string(), false;
    ::fchmod(fd, 0600);
    // A short write counts as a failure, and fsync runs before the rename so that the new name
    // does not point at data not yet on disk.
    bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), p.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return error = "cannot write " + p.string(), false;
    }
    return true;
}

}  // namespace

// Opens the store once per world, on first use. Needs a current world, whose preference file
// decides the folder.
CredentialStore& CredentialStore::Current() {
    auto& s = engine::WorldStatic<StoreStatics>::Get();
    if (!s.opened) {
        s.opened = true;
        engine::World* w = engine::World::Current();
        const fs::path& prefs = engine::PreferenceStore::Of(*w).path();
        s.store.Open(prefs.empty() ? fs::path() : prefs.parent_path());
    }
    return s.store;
}

// Forgets the key, the entries and any earlier refusal. Nothing is read here; the first Get, Set
// or Delete loads the file.
void CredentialStore::Open(const fs::path& directory) {
    dir_ = directory;
    opened_ = true;
    loaded_ = refused_ = false;
    entries_.clear();
    key_.clear();
    error_.clear();
    if (sodium_init() < 0) error_ = "libsodium could not start";
}

// Only Save passes create as true: a new key could not open a file sealed with another one, so
// Load never makes one. A key file of the wrong size is reported and left in place, even when
// creating.
bool CredentialStore::ReadKey(bool create) {
    if (!key_.empty()) return true;
    const fs::path p = dir_ / "credentials.key";
    std::string k;
    if (ReadFile(p, k)) {
        if (k.size() != crypto_secretbox_KEYBYTES)
            return error_ = "the credential key " + p.string() + " is damaged", false;
        key_ = k;
        return true;
    }
    if (!create) return false;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
    k.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(k.data(), k.size());
    // The key is kept in memory only after it reached the disk; otherwise entries could be sealed
    // with a key that is lost at exit.
    if (!WritePrivate(p, k, error_)) return false;
    key_ = k;
    return true;
}

// Tries the file once per Open and then repeats the remembered verdict. A missing file is an empty
// store, not an error.
bool CredentialStore::Load() {
    if (loaded_) return !refused_;
    loaded_ = true;
    if (dir_.empty()) return true;
    std::string file;
    if (!ReadFile(dir_ / "credentials.bin", file)) return true;  // nothing remembered yet
    const size_t head = kMagicLen + crypto_secretbox_NONCEBYTES;
    std::string plain;
    // The shortest accepted file is 9 bytes of magic, 24 of nonce and 16 of authentication tag, 49
    // in all. This check also keeps the subtraction below from wrapping around.
    bool ok = file.size() >= head + crypto_secretbox_MACBYTES && file.compare(0, kMagicLen, kMagic) == 0 &&
              ReadKey(false);
    if (ok) {
        plain.resize(file.size() - head - crypto_secretbox_MACBYTES);
        const auto* c = reinterpret_cast<const unsigned char*>(file.data());
        // Checks the tag before decrypting, so a changed file or a wrong key fails here and gives
        // no text.
        ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), c + head,
                                        file.size() - head, c + kMagicLen,
                                        reinterpret_cast<const unsigned char*>(key_.data())) == 0;
    }
    if (ok) {
        // With exceptions turned off, broken JSON yields a discarded value, which is not an object
        // and so ends in the refusal below.
        auto j = nlohmann::json::parse(plain, nullptr, false);
        ok = j.is_object();
        if (ok)
            for (auto& [k, v] : j.items())
                if (v.is_string()) entries_[k] = v.get<std::string>();
    }
    sodium_memzero(plain.data(), plain.size());
    if (!ok) {
        refused_ = true;
        error_ = "the saved sign-in in " + (dir_ / "credentials.bin").string() +
                 " was changed or damaged and is not used; sign in again to replace it";
    }
    return ok;
}

// Writes the whole map each time. Without a folder there is nothing to write, and the entries
// simply stay in memory.
bool CredentialStore::Save() {
    if (dir_.empty()) return true;
    if (!ReadKey(true)) return false;
    nlohmann::json j = nlohmann::json::object();
    for (auto& [k, v] : entries_) j[k] = v;
    std::string plain = j.dump();
    std::string out(kMagic, kMagicLen);
    std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
    // Each save needs a fresh nonce, because the key stays the same and secretbox must not see the
    // same pair for two messages.
    randombytes_buf(nonce.data(), nonce.size());
    out += nonce;
    std::string sealed(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          reinterpret_cast<const unsigned char*>(nonce.data()),
                          reinterpret_cast<const unsigned char*>(key_.data()));
    sodium_memzero(plain.data(), plain.size());
    out += sealed;
    if (!WritePrivate(dir_ / "credentials.bin", out, error_)) return false;
    // The file on disk now matches the entries in memory, so Get works again after a refusal.
    refused_ = false;
    return true;
}

// A refused file and an absent entry both give nullopt; error() tells the refusal apart.
std::optional<std::string> CredentialStore::Get(const std::string& key) {
    if (!opened_) Open({});
    if (!Load()) return std::nullopt;
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

bool CredentialStore::Set(const std::string& key, const std::string& value) {
    if (!opened_) Open({});
    // A refused file is replaced by a new one: the player just gave the secret again.
    Load();
    // The entry stays in memory even when the write fails, so false means not stored on disk.
    entries_[key] = value;
    return Save();
}

// Deleting an absent key succeeds without a write. A refused file gives false and is left as it
// is.
bool CredentialStore::Delete(const std::string& key) {
    if (!opened_) Open({});
    if (!Load()) return false;
    if (!entries_.erase(key)) return true;
    return Save();
}

}  // namespace orva::game
