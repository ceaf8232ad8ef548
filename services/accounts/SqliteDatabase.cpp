// SqliteDatabase.cpp -- the embedded store: one WAL connection, one transaction at a time.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "services/accounts/Database.h"

namespace orva::accounts {

std::string SqlRow::text(size_t i) const {
    return i < cells.size() && cells[i] ? *cells[i] : std::string();
}

int64_t SqlRow::integer(size_t i) const {
    std::string s = text(i);
    try {
        size_t used = 0;
        int64_t v = std::stoll(s, &used);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

namespace {

class SqliteDatabase;

class SqliteTransaction : public Transaction {
  public:
    SqliteTransaction(sqlite3* db, std::unique_lock<std::mutex> lock, const char* restoreSync)
        : db_(db), lock_(std::move(lock)), restoreSync_(restoreSync) {
        exec("BEGIN IMMEDIATE");
    }
    ~SqliteTransaction() override {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (restoreSync_) sqlite3_exec(db_, restoreSync_, nullptr, nullptr, nullptr);
    }

    SqlRows query(const std::string& sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        for (size_t i = 0; i < params.size(); ++i) bind(st, static_cast<int>(i + 1), params[i]);
        SqlRows rows;
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw DatabaseError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
            SqlRow row;
            int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    row.cells.emplace_back(std::nullopt);
                } else {
                    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    row.cells.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        changes_ = sqlite3_changes(db_);
        return rows;
    }

    int64_t changes() override { return changes_; }

    void commit() override {
        exec("COMMIT");
        done_ = true;
    }

  private:
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown";
            sqlite3_free(err);
            throw DatabaseError(std::string("sqlite ") + sql + ": " + msg);
        }
    }

    static void bind(sqlite3_stmt* st, int i, const SqlValue& v) {
        if (std::holds_alternative<std::nullptr_t>(v))
            sqlite3_bind_null(st, i);
        else if (auto* n = std::get_if<int64_t>(&v))
            sqlite3_bind_int64(st, i, *n);
        else {
            const auto& s = std::get<std::string>(v);
            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
    }

    sqlite3* db_;
    std::unique_lock<std::mutex> lock_;
    int64_t changes_ = 0;
    bool done_ = false;
    const char* restoreSync_;  // set when this transaction lowered the sync level
};

class SqliteDatabase : public Database {
  public:
    SqliteDatabase(const std::string& path, bool fullSync) : fullSync_(fullSync) {
        // The file holds password hashes and mailed keys; SQLite gives its -wal and -shm files the
        // same mode as the database, so making this one private covers all three.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError("cannot open sqlite database " + path + ": " + msg);
        }
        sqlite3_busy_timeout(db_, 5000);  // another process (the outbox command) may hold the file briefly
        // WAL keeps readers off the writer; FULL makes a commit survive a power cut, not only a crash.
        const char* pragmas =
            fullSync ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                     : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";
        char* err = nullptr;
        if (sqlite3_exec(db_, pragmas, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown";
            sqlite3_free(err);
            sqlite3_close(db_);
            throw DatabaseError("sqlite setup: " + msg);
        }
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    std::unique_ptr<Transaction> begin(Durability durability) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const char* restore = nullptr;
        if (fullSync_ && durability == Durability::Relaxed) {
            // In WAL mode a NORMAL commit skips the fsync; the next FULL commit syncs it along.
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            restore = "PRAGMA synchronous=FULL";
        }
        return std::make_unique<SqliteTransaction>(db_, std::move(lock), restore);
    }
    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

  private:
    sqlite3* db_ = nullptr;
    bool fullSync_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, bool fullSync) {
    return std::make_unique<SqliteDatabase>(path, fullSync);
}

std::unique_ptr<Database> OpenDatabase(const std::string& url, int connections) {
    if (url.rfind("sqlite:", 0) == 0) return OpenSqlite(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return OpenPostgres(url, connections);
    throw DatabaseError("unknown database URL scheme (want sqlite:PATH or postgresql://...)");
}

}  // namespace orva::accounts
