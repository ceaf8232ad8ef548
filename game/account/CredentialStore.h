// CredentialStore.h -- the device's protected store for secrets (the remembered password): entries
// sealed with libsodium's secretbox under a random key kept in the user's private data folder.
// It keeps the secret out of the plain preference file; see the README for what that does and does not
// protect against.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orva::game {

class CredentialStore {
  public:
    // The store beside the current world's preference file; in memory only when that store has no
    // file (tests, or a machine without a home folder).
    static CredentialStore& Current();

    // Opens the store in `directory` (created 0700): the key file "credentials.key" and the sealed
    // entries "credentials.bin", both 0600. An empty directory keeps everything in memory.
    void Open(const std::filesystem::path& directory);

    // The entry, or nullopt when absent. A sealed file that does not open with the key (changed,
    // damaged or from another device) is refused: nothing is read from it and error() says why.
    std::optional<std::string> Get(const std::string& key);
    // Seals and writes all entries at once (write + rename); false with error() set on failure.
    bool Set(const std::string& key, const std::string& value);
    bool Delete(const std::string& key);

    const std::string& error() const { return error_; }
    const std::filesystem::path& directory() const { return dir_; }

  private:
    bool Load();
    bool Save();
    bool ReadKey(bool create);

    std::filesystem::path dir_;
    bool opened_ = false, loaded_ = false, refused_ = false;
    std::string key_;  // crypto_secretbox_KEYBYTES
    std::map<std::string, std::string> entries_;
    std::string error_;
};

}  // namespace orva::game
