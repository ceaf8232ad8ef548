// SqliteDb.cpp -- the services' SQLite wrapper.
#include "services/common/SqliteDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva::services::sqlite {

// Must run straight after the call that returned rc: lastError() reads the connection's most
// recent message, which another call on the same connection can replace.
void Statement::check(int rc, const char* what) const {
    if (rc != SQLITE_OK) throw Error(std::string("sqlite ") + what + ": " + db_.lastError());
}

Statement& Statement::bindNull(int i) {
    check(sqlite3_bind_null(st_, i), "bind");
    return *this;
}

Statement& Statement::bind(int i, int64_t v) {
    check(sqlite3_bind_int64(st_, i, v), "bind");
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view need not outlive this
// call. The length is passed, so no terminating NUL is needed.
Statement& Statement::bind(int i, std::string_view text) {
    check(sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bindBlob(int i, const void* data, size_t size) {
    check(sqlite3_bind_blob(st_, i, data, static_cast<int>(size), SQLITE_TRANSIENT), "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error(std::string("sqlite step: ") + db_.lastError() + " (in " + sqlite3_sql(st_) + ")");
}

int Statement::columns() const {
    return sqlite3_column_count(st_);
}

bool Statement::isNull(int c) const {
    return sqlite3_column_type(st_, c) == SQLITE_NULL;
}

int64_t Statement::integer(int c) const {
    return sqlite3_column_int64(st_, c);
}

std::string Statement::text(int c) const {
    // The text is fetched before its length because sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted bytes. NULL comes back as an empty string;
    // isNull() tells the two apart.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, c))) : std::string();
}

std::vector<uint8_t> Statement::blob(int c) const {
    auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, c));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(st_, c)) : std::vector<uint8_t>();
}

// sqlite3_reset keeps the bound values, so they are cleared separately; a parameter left unbound
// in the next use is then NULL, not a leftover.
void Statement::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

Db::Db(const std::string& path, const OpenOptions& o) {
    if (o.privateFile) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Making the file before SQLite opens it means it never exists with wider permissions.
        // fchmod also narrows a file that was already there. If this open fails, the SQLite open
        // below reports the problem.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (o.create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, so the text is copied
        // before the handle is closed.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw Error("cannot open sqlite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, o.busyTimeoutMs);
    try {
        exec(o.fullSync ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                        : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

Db::~Db() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st->st_);
    sqlite3_close(db_);
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : lastError();
        sqlite3_free(err);
        throw Error(std::string("sqlite ") + sql + ": " + msg);
    }
}

// The key is the exact SQL text, so two users of the same text share one statement with its
// bindings and cursor. The map owns it through a pointer, which keeps returned references valid as
// the map grows.
Statement& Db::prepare(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return *found->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK)
        throw Error("sqlite prepare: " + lastError() + " (in " + sql + ")");
    auto& slot = statements_[sql];
    slot.reset(new Statement(*this, st));
    return *slot;
}

int64_t Db::changes() const {
    return sqlite3_changes(db_);
}

bool Db::inTransaction() const {
    // SQLite turns autocommit off from BEGIN until COMMIT or ROLLBACK.
    return sqlite3_get_autocommit(db_) == 0;
}

std::string Db::lastError() const {
    return sqlite3_errmsg(db_);
}

}  // namespace orva::services::sqlite
