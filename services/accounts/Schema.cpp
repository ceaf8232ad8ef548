// Schema.cpp -- migrations. Append new steps; never edit a step that has shipped.
#include "services/accounts/Schema.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace orva::accounts {
namespace {

// "{ID}" is the dialect's auto-increment key column.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        "CREATE TABLE accounts ("
        " id {ID}, login_name TEXT NOT NULL UNIQUE, nick TEXT NOT NULL, password_hash TEXT NOT NULL,"
        " email TEXT NOT NULL, kills BIGINT NOT NULL DEFAULT 0, deaths BIGINT NOT NULL DEFAULT 0,"
        " score BIGINT NOT NULL DEFAULT 0, coins BIGINT NOT NULL DEFAULT 0, play_time BIGINT NOT NULL "
        "DEFAULT 0,"
        " status INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, friends TEXT NOT NULL "
        "DEFAULT '',"
        " saved_ip TEXT NOT NULL DEFAULT '', last_ip TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL,"
        " last_login_at BIGINT NOT NULL DEFAULT 0)",
        "CREATE INDEX accounts_email ON accounts (email)",
        "CREATE INDEX accounts_rank ON accounts (score DESC, kills DESC, id)",
        "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL, expires_at BIGINT "
        "NOT NULL)",
        "CREATE INDEX sessions_account ON sessions (account_id)",
        "CREATE TABLE bans (id {ID}, account_id BIGINT NOT NULL, login_name TEXT NOT NULL, reason TEXT NOT "
        "NULL,"
        " ip TEXT NOT NULL, banned_by TEXT NOT NULL, created_at BIGINT NOT NULL)",
        "CREATE TABLE tickets (id {ID}, author_nick TEXT NOT NULL, title TEXT NOT NULL, content TEXT NOT "
        "NULL,"
        " reply TEXT NOT NULL DEFAULT '', closed INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)",
        "CREATE INDEX tickets_author ON tickets (author_nick)",
        "CREATE TABLE outbox (id {ID}, recipient TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,"
        " created_at BIGINT NOT NULL, sent_at BIGINT, attempts INTEGER NOT NULL DEFAULT 0,"
        " last_error TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE reset_keys (account_id BIGINT PRIMARY KEY, key_hash TEXT NOT NULL, expires_at BIGINT "
        "NOT NULL,"
        " failed_tries INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE verify_tokens (token_hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL,"
        " expires_at BIGINT NOT NULL)",
    },
    {
        // Tickets belong to an account, not to a nick; nicks become unique ignoring case (older
        // duplicates keep their nick with "-<id>" added); a ban records the acting account.
        "ALTER TABLE tickets ADD COLUMN account_id BIGINT NOT NULL DEFAULT 0",
        "UPDATE tickets SET account_id = COALESCE((SELECT MIN(id) FROM accounts WHERE accounts.nick = "
        "tickets.author_nick), 0)",
        "CREATE INDEX tickets_account ON tickets (account_id)",
        "UPDATE accounts SET nick = nick || '-' || CAST(id AS TEXT) WHERE id NOT IN (SELECT MIN(id) FROM "
        "accounts GROUP BY LOWER(nick))",
        "CREATE UNIQUE INDEX accounts_nick_key ON accounts (LOWER(nick))",
        "ALTER TABLE bans ADD COLUMN banned_by_id BIGINT NOT NULL DEFAULT 0",
    },
    {
        // A mail is claimed by one sender before it goes out, so processes sharing the outbox send it once.
        "ALTER TABLE outbox ADD COLUMN claimed_until BIGINT NOT NULL DEFAULT 0",
    },
    {
        // An address registered without the shared-address flag belongs to that one account, ignoring
        // case, so two registrations racing for it cannot both win. Older stores may hold several
        // accounts per address: the oldest owns it and the others keep it as a shared address
        // (LogEmailConflicts names them). The plain index serves the look-up, which ignores case.
        "ALTER TABLE accounts ADD COLUMN owns_email INTEGER NOT NULL DEFAULT 0",
        "UPDATE accounts SET owns_email = 1 WHERE id IN (SELECT MIN(id) FROM accounts WHERE email <> 'none' "
        "AND email <> '' GROUP BY LOWER(email))",
        "CREATE UNIQUE INDEX accounts_email_owner ON accounts (LOWER(email)) WHERE owns_email = 1",
        "CREATE INDEX accounts_email_lower ON accounts (LOWER(email))",
    },
};

// Names the accounts of every address held more than once, before schema 4 picks their owners.
std::vector<std::string> LogEmailConflicts(Transaction& tx) {
    std::vector<std::string> lines;
    auto rows = tx.query(
        "SELECT LOWER(email), id, login_name FROM accounts WHERE email <> 'none' AND email <> '' AND "
        "LOWER(email) IN (SELECT LOWER(email) FROM accounts WHERE email <> 'none' AND email <> '' "
        "GROUP BY LOWER(email) HAVING COUNT(*) > 1) ORDER BY LOWER(email), id");
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        std::string others;
        for (; end < rows.size() && rows[end].text(0) == rows[i].text(0); ++end)
            others += (others.empty() ? "" : ", ") + rows[end].text(1) + " (" + rows[end].text(2) + ")";
        // The address itself stays out of the log; the ids find it.
        lines.push_back("accounts: schema 4: " + std::to_string(end - i) +
                        " accounts share one e-mail address: " + "account " + rows[i].text(1) + " (" +
                        rows[i].text(2) + "), the oldest, owns it and shares it with " + others);
        i = end;
    }
    return lines;
}

// Runs before the step that leads to `version`; returns the lines to log once that step is committed.
std::vector<std::string> BeforeStep(Transaction& tx, int version) {
    if (version == 4) return LogEmailConflicts(tx);
    return {};
}

std::string Expand(const char* sql, SqlDialect dialect) {
    std::string s = sql;
    const std::string id =
        dialect == SqlDialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
    for (size_t at; (at = s.find("{ID}")) != std::string::npos;) s.replace(at, 4, id);
    return s;
}

// Several account processes may start at once on one PostgreSQL database: each migration step runs
// under one transaction-scoped advisory lock, so exactly one of them creates or upgrades the tables
// and the others then read the version it committed. SQLite's write lock already serialises them.
void LockSchema(Transaction& tx, SqlDialect dialect) {
    if (dialect == SqlDialect::Postgres) tx.query("SELECT pg_advisory_xact_lock(7411930021)");
}

}  // namespace

int MigrateSchema(Database& db, const SchemaLog& log) {
    return MigrateSchemaTo(db, static_cast<int>(kMigrations.size()), log);
}

int MigrateSchemaTo(Database& db, int target, const SchemaLog& log) {
    {
        auto tx = db.begin();
        LockSchema(*tx, db.dialect());
        tx->query("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        if (tx->query("SELECT version FROM schema_version").empty())
            tx->query("INSERT INTO schema_version (version) VALUES (0)");
        tx->commit();
    }
    for (;;) {
        auto tx = db.begin();
        LockSchema(*tx, db.dialect());
        int version = static_cast<int>(tx->query("SELECT version FROM schema_version")[0].integer(0));
        if (version >= std::min(target, static_cast<int>(kMigrations.size()))) return version;
        auto lines = BeforeStep(*tx, version + 1);
        for (const char* step : kMigrations[static_cast<size_t>(version)])
            tx->query(Expand(step, db.dialect()));
        tx->query("UPDATE schema_version SET version = ?", {int64_t(version + 1)});
        tx->commit();
        for (const auto& line : lines) {
            if (log)
                log(line);
            else
                std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
}

}  // namespace orva::accounts
