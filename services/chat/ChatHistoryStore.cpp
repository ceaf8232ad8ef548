/*
 * Keeps the recent messages of chat channels, either in a map in memory or in an SQLite table
 * keyed by app, channel and id. The SQLite side has to be opened first: that creates the table and
 * prepares four statements, which loads and appends then bind, step and reset on one connection.
 * Message values are encoded to a blob on the way in and decoded on the way out. Both kinds hand
 * messages back oldest first, along with the channel's last id, and trim old ones as they append.
 */
#include "services/chat/ChatHistoryStore.h"

#include <sqlite3.h>

#include <algorithm>

#include "net/ValueCodec.h"

namespace orva::services::chat {

namespace {
// The separator keeps pairs such as ("ab", "c") and ("a", "bc") from sharing one key.
std::string Key(const std::string& app, const std::string& channel) {
    return app + '\x1f' + channel;
}
}  // namespace

bool MemoryChatHistoryStore::LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                                        std::vector<StoredChatMessage>& out, int64_t& lastId, std::string*) {
    out.clear();
    lastId = 0;
    auto it = channels_.find(Key(app, channel));
    if (it == channels_.end() || it->second.empty()) return true;
    auto& all = it->second;
    lastId = all.back().id;
    // With 5 messages and a limit of 3, from is 2 and the last three are copied; a limit of 0
    // copies none but still reports lastId.
    size_t from = all.size() > limit ? all.size() - limit : 0;
    out.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    return true;
}

bool MemoryChatHistoryStore::Append(const std::string& app, const std::string& channel,
                                    const StoredChatMessage& message, size_t keep, std::string*) {
    auto& all = channels_[Key(app, channel)];
    all.push_back(message);
    if (all.size() > keep) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(keep));
    return true;
}

// Statements are finalized before the close, because sqlite3_close refuses a connection that still
// has some. Finalizing a null one does nothing, so a partly failed Open is cleaned up too.
SqliteChatHistoryStore::~SqliteChatHistoryStore() {
    for (auto* s : {insert_, trim_, recent_, maxId_}) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

bool SqliteChatHistoryStore::Exec(const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    *error = std::string("sqlite: ") + (msg ? msg : "error");
    sqlite3_free(msg);
    return false;
}

bool SqliteChatHistoryStore::Open(std::string* error) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        *error = "cannot open " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // Set before the first statement runs, so that a lock held by another connection is waited out
    // for up to two seconds instead of failing at once.
    sqlite3_busy_timeout(db_, 2000);
    // WAL lets a second connection read while this one writes. Without a rowid the rows are stored
    // in primary key order, so a channel's newest messages lie together.
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
              "CREATE TABLE IF NOT EXISTS chat_history ("
              " app TEXT NOT NULL, channel TEXT NOT NULL, id INTEGER NOT NULL,"
              " sender TEXT NOT NULL, body BLOB NOT NULL, PRIMARY KEY (app, channel, id)) WITHOUT ROWID;",
              error))
        return false;
    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } prepared[] = {
        {&insert_,
         "INSERT OR REPLACE INTO chat_history (app, channel, id, sender, body) VALUES (?1, ?2, ?3, ?4, ?5)"},
        {&trim_, "DELETE FROM chat_history WHERE app = ?1 AND channel = ?2 AND id <= ?3"},
        {&recent_,
         "SELECT id, sender, body FROM chat_history WHERE app = ?1 AND channel = ?2 ORDER BY id DESC LIMIT "
         "?3"},
        {&maxId_, "SELECT MAX(id) FROM chat_history WHERE app = ?1 AND channel = ?2"},
    };
    for (auto& p : prepared) {
        if (sqlite3_prepare_v2(db_, p.sql, -1, p.stmt, nullptr) != SQLITE_OK) {
            *error = std::string("sqlite: ") + sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

namespace {

// Makes a statement reusable on every way out of a scope. A query left without a reset could keep
// its read transaction open; error texts are built before this destructor runs.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Fills ?1 and ?2, which mean app and channel in all four statements.
void BindKey(sqlite3_stmt* s, const std::string& app, const std::string& channel) {
    sqlite3_bind_text(s, 1, app.data(), static_cast<int>(app.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, channel.data(), static_cast<int>(channel.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool SqliteChatHistoryStore::LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                                        std::vector<StoredChatMessage>& out, int64_t& lastId,
                                        std::string* error) {
    out.clear();
    lastId = 0;
    {
        Reset guard{maxId_};
        BindKey(maxId_, app, channel);
        // MAX over no rows still yields one row holding NULL, which reads as 0. Asking separately
        // keeps lastId right when the limit or a damaged row hides the newest message.
        if (sqlite3_step(maxId_) == SQLITE_ROW) lastId = sqlite3_column_int64(maxId_, 0);
    }
    Reset guard{recent_};
    BindKey(recent_, app, channel);
    sqlite3_bind_int64(recent_, 3, static_cast<sqlite3_int64>(limit));
    int rc;
    while ((rc = sqlite3_step(recent_)) == SQLITE_ROW) {
        StoredChatMessage m;
        m.id = sqlite3_column_int64(recent_, 0);
        auto* sender = sqlite3_column_text(recent_, 1);
        m.sender = sender ? reinterpret_cast<const char*>(sender) : "";
        auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(recent_, 2));
        std::vector<uint8_t> body(blob, blob + sqlite3_column_bytes(recent_, 2));
        std::string why;
        if (!net::DecodeValue(body, m.message, &why))
            continue;  // a damaged row is skipped, the rest still serves
        out.push_back(std::move(m));
    }
    // The query picks the newest rows first, so 9, 8, 7 becomes 7, 8, 9 here.
    std::reverse(out.begin(), out.end());
    if (rc != SQLITE_DONE) return *error = std::string("sqlite: ") + sqlite3_errmsg(db_), false;
    return true;
}

bool SqliteChatHistoryStore::Append(const std::string& app, const std::string& channel,
                                    const StoredChatMessage& message, size_t keep, std::string* error) {
    auto body = net::EncodeValue(message.message);
    {
        Reset guard{insert_};
        BindKey(insert_, app, channel);
        sqlite3_bind_int64(insert_, 3, message.id);
        sqlite3_bind_text(insert_, 4, message.sender.data(), static_cast<int>(message.sender.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert_, 5, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert_) != SQLITE_DONE)
            return *error = std::string("sqlite: ") + sqlite3_errmsg(db_), false;
    }
    // With id 120 and keep 100, ids up to 20 are deleted and 21 to 120 remain. Up to id 100 there
    // is nothing to trim.
    if (message.id > static_cast<int64_t>(keep)) {
        Reset guard{trim_};
        BindKey(trim_, app, channel);
        sqlite3_bind_int64(trim_, 3, message.id - static_cast<int64_t>(keep));
        if (sqlite3_step(trim_) != SQLITE_DONE)
            return *error = std::string("sqlite: ") + sqlite3_errmsg(db_), false;
    }
    return true;
}

}  // namespace orva::services::chat
