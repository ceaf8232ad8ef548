// TempDir.h -- a fresh folder of a test's own under the temporary directory, removed with all it holds
// when the object goes: a failed assertion returns through the destructor too, and one held by a
// static goes when the process exits.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace orva::test {

class TempDir {
  public:
    // PREFIX-XXXXXX under TMPDIR (or /tmp); path() is empty when it could not be made.
    explicit TempDir(const std::string& prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})), owner_(other.owner_) {}
    TempDir& operator=(TempDir&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
            owner_ = other.owner_;
        }
        return *this;
    }

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Removes the folder now (the destructor then has nothing left to do).
    void remove() {
        // A forked child that exits normally must not take its parent's folder along.
        if (path_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }

  private:
    std::filesystem::path path_;
    pid_t owner_ = ::getpid();
};

}  // namespace orva::test
