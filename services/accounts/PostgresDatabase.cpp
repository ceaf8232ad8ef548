// PostgresDatabase.cpp -- the shared store for deployments past one machine: a small libpq connection pool.
#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "services/accounts/Database.h"

namespace orva::accounts {
namespace {

// "?" placeholders become "$1", "$2", ... (our statements hold no "?" inside literals).
std::string ToPostgresPlaceholders(const std::string& sql) {
    std::string out;
    int n = 0;
    for (char c : sql) {
        // Numbers follow the order in the text, so params[0] is bound to $1: "a = ? AND b = ?"
        // becomes "a = $1 AND b = $2".
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

class PostgresDatabase;

// A pooled connection and the statements prepared on it (by SQL text), kept for its life.
struct PgConnection {
    PGconn* conn = nullptr;
    std::unordered_map<std::string, std::string> prepared;  // SQL text -> statement name
};

// Holds one pooled connection from construction to destruction, so its statements share one server
// session. The destructor rolls back unless commit() succeeded, then returns the connection to the
// owner, which must therefore outlive the transaction.
class PostgresTransaction : public Transaction {
  public:
    PostgresTransaction(PostgresDatabase& owner, PgConnection* conn, Durability durability);
    ~PostgresTransaction() override;

    SqlRows query(const std::string& sql, const std::vector<SqlValue>& params) override {
        // Sized up front and never grown: values points into these strings, and moving a short
        // string would move its characters too.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<std::nullptr_t>(params[i])) {
                // A null pointer is how libpq passes SQL NULL; an empty string would be stored as
                // a real, empty value.
                values[i] = nullptr;
                continue;
            }
            if (auto* n = std::get_if<int64_t>(&params[i]))
                texts[i] = std::to_string(*n);
            else
                texts[i] = std::get<std::string>(params[i]);
            values[i] = texts[i].c_str();
        }
        // Each SQL text is prepared once per connection and afterwards run by name. Names come
        // from the number already prepared, "s0", then "s1", and stay unique because entries are
        // only added, or all cleared together after a reset.
        auto found = pc_->prepared.find(sql);
        if (found == pc_->prepared.end()) {
            std::string name = "s" + std::to_string(pc_->prepared.size());
            // No parameter types are given, so the server infers them from the statement; this is
            // why integers can be sent as text.
            PGresult* made = PQprepare(conn_, name.c_str(), ToPostgresPlaceholders(sql).c_str(),
                                       static_cast<int>(params.size()), nullptr);
            std::unique_ptr<PGresult, void (*)(PGresult*)> madeGuard(made, PQclear);
            if (PQresultStatus(made) != PGRES_COMMAND_OK)
                throw DatabaseError(std::string("postgres prepare: ") + PQresultErrorMessage(made));
            found = pc_->prepared.emplace(sql, name).first;
        }
        PGresult* res = PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(params.size()),
                                       values.data(), nullptr, nullptr, 0);
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(res, PQclear);
        auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw DatabaseError(std::string("postgres: ") + PQresultErrorMessage(res));
        // PQcmdTuples gives an empty string for commands that report no row count, such as CREATE
        // TABLE, and stoll would throw on that.
        const char* affected = PQcmdTuples(res);
        changes_ = affected && *affected ? std::stoll(affected) : 0;
        SqlRows rows;
        int nrows = PQntuples(res), ncols = PQnfields(res);
        for (int r = 0; r < nrows; ++r) {
            SqlRow row;
            for (int c = 0; c < ncols; ++c) {
                // PQgetvalue returns an empty string for NULL as well, so only this test tells the
                // two apart.
                if (PQgetisnull(res, r, c))
                    row.cells.emplace_back(std::nullopt);
                else
                    row.cells.emplace_back(
                        std::string(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    int64_t changes() override { return changes_; }

    void commit() override {
        exec("COMMIT");
        // Set only once COMMIT has gone through; if exec() throws, the destructor still sends
        // ROLLBACK.
        done_ = true;
    }

    void exec(const char* sql) {
        PGresult* res = PQexec(conn_, sql);
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(res, PQclear);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            throw DatabaseError(std::string("postgres ") + sql + ": " + PQresultErrorMessage(res));
    }

  private:
    PostgresDatabase& owner_;
    PgConnection* pc_;
    PGconn* conn_;
    int64_t changes_ = 0;
    bool done_ = false;
};

class PostgresDatabase : public Database {
  public:
    // Opens the whole pool at once, with at least one connection, so a bad conninfo fails here and
    // not at the first query.
    PostgresDatabase(const std::string& conninfo, int connections) {
        for (int i = 0; i < std::max(1, connections); ++i) {
            PGconn* c = PQconnectdb(conninfo.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                std::string msg = PQerrorMessage(c);
                PQfinish(c);
                // The destructor does not run when a constructor throws, so the connections opened
                // so far are closed by hand.
                for (auto& p : all_) PQfinish(p->conn);
                throw DatabaseError("cannot connect to postgresql: " + msg);
            }
            PGresult* r = PQexec(c, "SET client_min_messages TO WARNING");
            PQclear(r);
            all_.push_back(std::make_unique<PgConnection>());
            all_.back()->conn = c;
            idle_.push_back(all_.back().get());
        }
    }
    ~PostgresDatabase() override {
        for (auto& p : all_) PQfinish(p->conn);
    }

    std::unique_ptr<Transaction> begin(Durability durability) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Blocks without a time limit until a connection is free, so a thread that already holds a
        // transaction should not begin another: with a pool of one it would wait for itself.
        freed_.wait(lock, [&] { return !idle_.empty(); });
        PgConnection* c = idle_.back();
        idle_.pop_back();
        // The connection now belongs to this caller alone, so a slow reset or BEGIN does not hold
        // up the others.
        lock.unlock();
        if (PQstatus(c->conn) != CONNECTION_OK) {
            PQreset(c->conn);  // a dropped server connection heals on next use, without its statements
            c->prepared.clear();
        }
        try {
            return std::make_unique<PostgresTransaction>(*this, c, durability);
        } catch (...) {
            // If the constructor throws, no transaction object exists to give the connection back,
            // and the pool would shrink by one each time.
            release(c);
            throw;
        }
    }
    SqlDialect dialect() const override { return SqlDialect::Postgres; }

    void release(PgConnection* c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            idle_.push_back(c);
        }
        freed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> all_;
    std::vector<PgConnection*> idle_;
};

PostgresTransaction::PostgresTransaction(PostgresDatabase& owner, PgConnection* conn, Durability durability)
    : owner_(owner), pc_(conn), conn_(conn->conn) {
    exec("BEGIN");
    // With this off, COMMIT returns before the log reaches the disk, so a server crash may lose
    // the latest commits. SET LOCAL ends with the transaction, so the next user of the connection
    // is unaffected.
    if (durability == Durability::Relaxed) exec("SET LOCAL synchronous_commit TO off");
}

PostgresTransaction::~PostgresTransaction() {
    if (!done_) {
        PGresult* r = PQexec(conn_, "ROLLBACK");
        PQclear(r);
    }
    owner_.release(pc_);
}

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, int connections) {
    return std::make_unique<PostgresDatabase>(conninfo, connections);
}

}  // namespace orva::accounts
