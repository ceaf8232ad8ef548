// SqliteDatabase.cpp -- the embedded store: one WAL connection, transactions in turn, commits grouped.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "services/accounts/Database.h"
#include "services/common/SqliteDb.h"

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

namespace sq = services::sqlite;

// One connection shared by every transaction. Transactions take turns on it, and their commits are
// grouped: each runs inside a savepoint of one store transaction, and whoever finds nobody waiting
// behind it commits the whole group at once (one fsync for many answers). commit() returns only when
// the group holding this transaction is on disk, so no answer goes out before its write is durable.
class SqliteDatabase : public Database {
  public:
    // The file holds password hashes and mailed keys, so it is private. Another process (the outbox
    // command) may hold it briefly. In WAL mode with NORMAL sync a commit is in the log before its
    // answer goes out, so it survives a kill of the process; FULL also survives a power cut, at one
    // fsync per commit group.
    SqliteDatabase(const std::string& path, bool fullSync) try
        : db_(path, sq::OpenOptions{true, true, fullSync, 5000}) {
    } catch (const sq::Error& e) {
        throw DatabaseError(e.what());
    }

    std::unique_ptr<Transaction> begin(Durability) override;
    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    // --- used by SqliteTransaction, with the turn held ---
    void exec(const char* sql) {
        try {
            db_.exec(sql);
        } catch (const sq::Error& e) {
            throw DatabaseError(e.what());
        }
    }

    SqlRows query(const std::string& sql, const std::vector<SqlValue>& params, int64_t* changes) {
        try {
            sq::Statement& st = db_.prepare(sql);
            sq::Statement::Scope scope{st};
            for (size_t i = 0; i < params.size(); ++i) {
                int at = static_cast<int>(i + 1);
                if (std::holds_alternative<std::nullptr_t>(params[i]))
                    st.bindNull(at);
                else if (auto* n = std::get_if<int64_t>(&params[i]))
                    st.bind(at, *n);
                else
                    st.bind(at, std::get<std::string>(params[i]));
            }
            SqlRows rows;
            while (st.step()) {
                SqlRow row;
                int n = st.columns();
                row.cells.reserve(static_cast<size_t>(n));
                for (int c = 0; c < n; ++c) {
                    if (st.isNull(c))
                        row.cells.emplace_back(std::nullopt);
                    else
                        row.cells.emplace_back(st.text(c));
                }
                rows.push_back(std::move(row));
            }
            *changes = db_.changes();
            return rows;
        } catch (const sq::Error& e) {
            throw DatabaseError(e.what());
        }
    }

    // Ends this transaction's part of the group (its savepoint already released or rolled back), then
    // commits the group or waits until another member has. Throws when the group's commit failed.
    void finish(std::unique_lock<std::mutex>& turn);

  private:
    static constexpr int kMaxGroup = 256;

    sq::Db db_;

    std::mutex turn_;              // held by the transaction using the connection
    std::atomic<int> waiting_{0};  // transactions waiting for their turn
    // Under turn_ or groupMutex_ as marked:
    bool open_ = false;  // turn_: a store transaction is open
    int members_ = 0;    // turn_: transactions in the open group
    std::mutex groupMutex_;
    std::condition_variable committed_;
    uint64_t group_ = 0;                                // groupMutex_: number of the open (or last) group
    uint64_t done_ = 0;                                 // groupMutex_: groups finished
    std::unordered_map<uint64_t, std::string> failed_;  // groupMutex_: groups whose commit failed

    friend class SqliteTransaction;
};

class SqliteTransaction : public Transaction {
  public:
    // The savepoint "tx" is already open.
    SqliteTransaction(SqliteDatabase& db, std::unique_lock<std::mutex> turn)
        : db_(db), turn_(std::move(turn)) {}
    ~SqliteTransaction() override {
        if (!turn_.owns_lock()) return;
        try {
            db_.exec("ROLLBACK TO tx");
            db_.exec("RELEASE tx");
        } catch (const DatabaseError&) {
        }
        try {
            db_.finish(turn_);
        } catch (const DatabaseError&) {
        }
    }

    SqlRows query(const std::string& sql, const std::vector<SqlValue>& params) override {
        return db_.query(sql, params, &changes_);
    }
    int64_t changes() override { return changes_; }
    void commit() override {
        db_.exec("RELEASE tx");
        db_.finish(turn_);
    }

  private:
    SqliteDatabase& db_;
    std::unique_lock<std::mutex> turn_;
    int64_t changes_ = 0;
};

std::unique_ptr<Transaction> SqliteDatabase::begin(Durability) {
    ++waiting_;
    std::unique_lock<std::mutex> turn(turn_);
    --waiting_;
    if (!open_) {
        exec("BEGIN IMMEDIATE");  // throws with the turn released: no group was opened
        open_ = true;
        members_ = 0;
        std::lock_guard<std::mutex> g(groupMutex_);
        ++group_;
    }
    ++members_;
    try {
        exec("SAVEPOINT tx");
    } catch (const DatabaseError&) {
        finish(turn);  // leave the group as if this transaction had rolled back
        throw;
    }
    return std::make_unique<SqliteTransaction>(*this, std::move(turn));
}

void SqliteDatabase::finish(std::unique_lock<std::mutex>& turn) {
    uint64_t mine;
    {
        std::lock_guard<std::mutex> g(groupMutex_);
        mine = group_;
    }
    if (waiting_.load() > 0 && members_ < kMaxGroup) {
        // Someone will join this group after us and commit it; wait for that.
        turn.unlock();
        std::unique_lock<std::mutex> g(groupMutex_);
        committed_.wait(g, [&] { return done_ >= mine; });
        auto f = failed_.find(mine);
        if (f != failed_.end()) throw DatabaseError(f->second);
        return;
    }
    std::string error;
    if (db_.inTransaction()) {
        try {
            db_.exec("COMMIT");
        } catch (const sq::Error& e) {
            error = e.what();
            try {
                db_.exec("ROLLBACK");
            } catch (const sq::Error&) {
            }
        }
    } else {
        error = "sqlite: the store rolled the group back";  // e.g. after a full disk
    }
    open_ = false;
    {
        std::lock_guard<std::mutex> g(groupMutex_);
        done_ = mine;
        if (!error.empty()) failed_[mine] = error;
        // Failures are rare; a waiter reads its group's entry long before 64 more groups have ended.
        for (auto it = failed_.begin(); it != failed_.end();)
            it = it->first + 64 < mine ? failed_.erase(it) : std::next(it);
    }
    committed_.notify_all();
    turn.unlock();
    if (!error.empty()) throw DatabaseError(error);
}

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, bool fullSync) {
    return std::make_unique<SqliteDatabase>(path, fullSync);
}

std::unique_ptr<Database> OpenDatabase(const std::string& url, int connections, bool fullSync) {
    if (url.rfind("sqlite:", 0) == 0) return OpenSqlite(url.substr(7), fullSync);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return OpenPostgres(url, connections);
    throw DatabaseError("unknown database URL scheme (want sqlite:PATH or postgresql://...)");
}

}  // namespace orva::accounts
