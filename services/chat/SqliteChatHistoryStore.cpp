/*
 * Keeps each channel's recent messages as rows keyed by app, channel and id, storing every body in
 * encoded form. Open has to succeed before the other calls, since it creates the connection they
 * all use. AppendBatch writes a batch in one transaction, settles each message's final id and
 * trims old rows as it goes. LoadRecent reads the newest rows back, oldest first, with the highest
 * id the table holds.
 */
#include "services/chat/SqliteChatHistoryStore.h"

#include <algorithm>

#include "net/ValueCodec.h"
#include "services/common/SqliteDb.h"

namespace orva::services::chat {

namespace {

// One writer per file (one node), so the next id can come from the table itself.
constexpr const char* kInsert =
    "INSERT INTO chat_history (app, channel, id, sender, body) VALUES (?1, ?2,"
    " (SELECT MAX(?5, COALESCE(MAX(id), 0) + 1) FROM chat_history WHERE app = ?1 AND channel = ?2), ?3, ?4)"
    " RETURNING id";
constexpr const char* kTrim = "DELETE FROM chat_history WHERE app = ?1 AND channel = ?2 AND id <= ?3";
constexpr const char* kRecent =
    "SELECT id, sender, body FROM chat_history WHERE app = ?1 AND channel = ?2 ORDER BY id DESC LIMIT ?3";
constexpr const char* kMaxId = "SELECT MAX(id) FROM chat_history WHERE app = ?1 AND channel = ?2";

}  // namespace

SqliteChatHistoryStore::SqliteChatHistoryStore(std::string path) : path_(std::move(path)) {}
SqliteChatHistoryStore::~SqliteChatHistoryStore() = default;

bool SqliteChatHistoryStore::Open(std::string* error) {
    try {
        sqlite::OpenOptions options;
        db_ = std::make_unique<sqlite::Db>(path_, options);
        db_->exec(
            "CREATE TABLE IF NOT EXISTS chat_history ("
            " app TEXT NOT NULL, channel TEXT NOT NULL, id INTEGER NOT NULL,"
            " sender TEXT NOT NULL, body BLOB NOT NULL, PRIMARY KEY (app, channel, id)) WITHOUT ROWID;");
        // Preparing all four here makes a table with other columns fail at open instead of at the
        // first read or write.
        for (const char* sql : {kInsert, kTrim, kRecent, kMaxId}) db_->prepare(sql);
    } catch (const sqlite::Error& e) {
        // With the handle gone, AppendBatch answers that the history is not open.
        db_.reset();
        return *error = e.what(), false;
    }
    return true;
}

bool SqliteChatHistoryStore::LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                                        std::vector<StoredChatMessage>& out, int64_t& lastId,
                                        std::string* error) {
    out.clear();
    lastId = 0;
    try {
        {
            // The highest id is read apart from the rows, so it counts even when its row turns out
            // damaged or limit is 0.
            auto& max = db_->prepare(kMaxId);
            sqlite::Statement::Scope scope{max};
            max.bind(1, app).bind(2, channel);
            if (max.step()) lastId = max.integer(0);
        }
        auto& recent = db_->prepare(kRecent);
        sqlite::Statement::Scope scope{recent};
        recent.bind(1, app).bind(2, channel).bind(3, static_cast<int64_t>(limit));
        while (recent.step()) {
            StoredChatMessage m;
            m.id = recent.integer(0);
            m.sender = recent.text(1);
            std::string why;
            // LIMIT has already counted this row, so fewer than limit messages may come back.
            if (!net::DecodeValue(recent.blob(2), m.message, &why))
                continue;  // a damaged row is skipped, the rest still serves
            out.push_back(std::move(m));
        }
    } catch (const sqlite::Error& e) {
        std::reverse(out.begin(), out.end());
        return *error = e.what(), false;
    }
    // The query walks ids downwards to find the newest; callers get them in ascending order.
    std::reverse(out.begin(), out.end());
    return true;
}

bool SqliteChatHistoryStore::AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) {
    if (!db_) return *error = "chat history is not open", false;
    try {
        // Takes the write lock up front. Later inserts see earlier ones, so two messages for one
        // channel in a batch get different ids.
        db_->exec("BEGIN IMMEDIATE");
        for (auto& w : batch) {
            auto body = net::EncodeValue(w.message.message);
            {
                auto& insert = db_->prepare(kInsert);
                sqlite::Statement::Scope scope{insert};
                insert.bind(1, w.app).bind(2, w.channel).bind(3, w.message.sender);
                insert.bindBlob(4, body.data(), body.size());
                // The proposed id is a lower bound: with 41 as the highest stored, 40 becomes 42
                // while 50 stays 50.
                insert.bind(5, w.message.id);
                if (!insert.step()) throw sqlite::Error("insert returned no id");
                w.message.id = insert.integer(0);
            }
            if (w.message.id > static_cast<int64_t>(keep)) {
                auto& trim = db_->prepare(kTrim);
                sqlite::Statement::Scope scope{trim};
                // With id 120 and keep 100, rows up to 20 go and at most 100 remain.
                trim.bind(1, w.app).bind(2, w.channel).bind(3, w.message.id - static_cast<int64_t>(keep));
                trim.step();
            }
        }
        db_->exec("COMMIT");
    } catch (const sqlite::Error& e) {
        *error = e.what();
        try {
            // SQLite ends the transaction by itself on some errors. A failing rollback is
            // swallowed so the caller still gets the first error.
            if (db_->inTransaction()) db_->exec("ROLLBACK");
        } catch (const sqlite::Error&) {
        }
        return false;
    }
    return true;
}

}  // namespace orva::services::chat
