// SqliteDb.h -- the one SQLite layer of the services: a connection with its statement cache, bound
// parameters, stepping, typed columns, and errors that say what failed and why.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orva::services::sqlite {

// Every failure: what was being done ("prepare", "step", "open ...") and SQLite's reason.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db;

// A cached prepared statement. Bind from 1, step, read columns from 0; reset() (also done by the
// Scope guard) makes it ready for the next use.
class Statement {
  public:
    Statement& bindNull(int i);
    Statement& bind(int i, int64_t v);
    Statement& bind(int i, std::string_view text);
    Statement& bindBlob(int i, const void* data, size_t size);
    // True while a row is ready; false when done. Throws on an error.
    bool step();
    int columns() const;
    bool isNull(int c) const;
    int64_t integer(int c) const;
    std::string text(int c) const;
    std::vector<uint8_t> blob(int c) const;
    void reset();

    // Resets the statement when it leaves scope, whatever happened.
    struct Scope {
        Statement& s;
        ~Scope() { s.reset(); }
    };

  private:
    friend class Db;
    Statement(Db& db, sqlite3_stmt* st) : db_(db), st_(st) {}
    void check(int rc, const char* what) const;
    Db& db_;
    sqlite3_stmt* st_;
};

struct OpenOptions {
    bool create = true;
    bool privateFile = false;  // create the file 0600 (its -wal and -shm files take the same mode)
    bool fullSync = false;     // synchronous=FULL instead of NORMAL
    int busyTimeoutMs = 2000;
};

// One connection (WAL). Not thread-safe: callers serialise their use.
class Db {
  public:
    // Throws Error when the file cannot be opened or set up.
    Db(const std::string& path, const OpenOptions& options);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql);
    // Prepared once per connection and kept for its life.
    Statement& prepare(const std::string& sql);
    int64_t changes() const;
    bool inTransaction() const;
    std::string lastError() const;

  private:
    friend class Statement;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace orva::services::sqlite
