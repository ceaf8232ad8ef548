// Database.h -- the storage seam of the account service: SQL with bound parameters over SQLite or PostgreSQL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace orva::accounts {

// A bound parameter. Statements use "?" placeholders; values never reach the SQL text.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

// One result row: every cell as text (numbers in decimal), or nullopt for NULL.
struct SqlRow {
    std::vector<std::optional<std::string>> cells;
    std::string text(size_t i) const;  // "" for NULL
    int64_t integer(size_t i) const;   // 0 for NULL or non-numeric
};
using SqlRows = std::vector<SqlRow>;

// Thrown on any storage error; the service answers the request with an error and keeps serving.
struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One transaction on one connection. Rolled back on destruction unless committed.
class Transaction {
  public:
    virtual ~Transaction() = default;
    virtual SqlRows query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Rows changed by the last statement.
    virtual int64_t changes() = 0;
    virtual void commit() = 0;
};

enum class SqlDialect { Sqlite, Postgres };

// Full: the commit is on disk before it returns. Relaxed: for state that may be lost in a power cut
// (sessions, last sign-in time); it still survives a crash of the process and never tears.
enum class Durability { Full, Relaxed };

class Database {
  public:
    virtual ~Database() = default;
    std::unique_ptr<Transaction> begin() { return begin(Durability::Full); }
    virtual std::unique_ptr<Transaction> begin(Durability durability) = 0;
    virtual SqlDialect dialect() const = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..." (libpq connection URI).
// Throws DatabaseError when the store cannot be opened.
std::unique_ptr<Database> OpenDatabase(const std::string& url, int connections = 4, bool fullSync = false);
std::unique_ptr<Database> OpenSqlite(const std::string& path, bool fullSync = false);
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, int connections);

}  // namespace orva::accounts
