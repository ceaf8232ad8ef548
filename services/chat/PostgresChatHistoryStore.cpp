#include "services/chat/PostgresChatHistoryStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <set>

#include "net/ValueCodec.h"

namespace orva::services::chat {

namespace {

// Names are kept as bytes: a client's names are checked for control characters, not for UTF-8, and a
// TEXT column would refuse what the service accepted.
constexpr const char* kSchema =
    "SELECT pg_advisory_xact_lock(7262001);"  // two nodes starting at once would race on CREATE
    "CREATE TABLE IF NOT EXISTS chat_channels ("
    " app BYTEA NOT NULL, channel BYTEA NOT NULL, last_id BIGINT NOT NULL, PRIMARY KEY (app, channel));"
    "CREATE TABLE IF NOT EXISTS chat_history ("
    " app BYTEA NOT NULL, channel BYTEA NOT NULL, id BIGINT NOT NULL,"
    " sender BYTEA NOT NULL, body BYTEA NOT NULL, PRIMARY KEY (app, channel, id));";

// One statement per message; the counter row's lock orders the writers of a channel. A message keeps
// the id its node gave it (unique among the nodes, see ChatBus::NextMessageId) unless that id is taken
// or already trimmed away; then, or without an id, it gets the counter's next. The history so never
// holds an id twice. A taken id seen only after the statement began fails on the key and is retried.
constexpr const char* kAppend =
    "WITH cur AS ("
    "  SELECT COALESCE((SELECT last_id FROM chat_channels WHERE app = $1::bytea AND channel = $2::bytea"
    "  FOR UPDATE), 0) AS c),"
    " pick AS ("
    "  SELECT CASE WHEN $6::bigint > 0 AND ($6::bigint > c OR ($6::bigint > c - $5::bigint AND NOT EXISTS ("
    "    SELECT 1 FROM chat_history WHERE app = $1 AND channel = $2 AND id = $6::bigint)))"
    "  THEN $6::bigint ELSE c + 1 END AS id FROM cur),"
    " next AS ("
    "  INSERT INTO chat_channels (app, channel, last_id) SELECT $1, $2, id FROM pick"
    "  ON CONFLICT (app, channel) DO UPDATE SET last_id = GREATEST(chat_channels.last_id, EXCLUDED.last_id)"
    "  RETURNING last_id),"
    " stored AS ("
    "  INSERT INTO chat_history (app, channel, id, sender, body) SELECT $1, $2, id, $3::bytea, $4::bytea FROM pick),"
    " trimmed AS ("
    "  DELETE FROM chat_history WHERE app = $1 AND channel = $2"
    "  AND id <= (SELECT last_id FROM next) - $5::bigint)"
    " SELECT id FROM pick";
// The counter row first, so that the append's FOR UPDATE has a row to queue the writers of a new
// channel on.
constexpr const char* kEnsureChannel =
    "INSERT INTO chat_channels (app, channel, last_id) VALUES ($1::bytea, $2::bytea, 0) ON CONFLICT DO NOTHING";
constexpr const char* kRecent =
    "SELECT id, sender, body FROM chat_history WHERE app = $1 AND channel = $2 ORDER BY id DESC LIMIT $3::bigint";
constexpr const char* kLastId = "SELECT last_id FROM chat_channels WHERE app = $1 AND channel = $2";

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

struct Params {
    std::vector<std::string> values;
    std::vector<int> formats;  // 1 binary (bytea), 0 text
    void Bytes(const std::string& v) { values.push_back(v), formats.push_back(1); }
    void Bytes(const std::vector<uint8_t>& v) { Bytes(std::string(v.begin(), v.end())); }
    void Number(int64_t v) { values.push_back(std::to_string(v)), formats.push_back(0); }
};

Result Exec(PGconn* conn, const char* sql, const Params& p) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (auto& v : p.values) {
        values.push_back(v.data());
        lengths.push_back(static_cast<int>(v.size()));
    }
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), p.formats.data(), 0),
                  PQclear);
}

bool Failed(const Result& r, std::string* error) {
    auto status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return false;
    *error = std::string("postgresql: ") + PQresultErrorMessage(r.get());
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return true;
}

std::string Unescape(const char* text) {
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
    if (!raw) return {};
    std::string out(reinterpret_cast<char*>(raw), n);
    PQfreemem(raw);
    return out;
}

}  // namespace

PostgresChatHistoryStore::PostgresChatHistoryStore(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PostgresChatHistoryStore::~PostgresChatHistoryStore() {
    if (conn_) PQfinish(conn_);
}

bool PostgresChatHistoryStore::Connect(std::string* error) {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
    if (conn_) {
        PQreset(conn_);  // the server restarted or the network dropped: try once per call
    } else {
        // The chat thread waits on every call, so a server that does not answer must fail soon.
        const char* keys[] = {"dbname", "connect_timeout", nullptr};
        const char* values[] = {conninfo_.c_str(), "5", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
    }
    if (PQstatus(conn_) == CONNECTION_OK) {
        Result r(PQexec(conn_, "SET client_min_messages TO WARNING; SET statement_timeout = 5000"), PQclear);
        return true;
    }
    *error = std::string("cannot connect to postgresql: ") + PQerrorMessage(conn_);
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
}

bool PostgresChatHistoryStore::Open(std::string* error) {
    if (!Connect(error)) return false;
    Result r(PQexec(conn_, (std::string("BEGIN;") + kSchema + "COMMIT;").c_str()), PQclear);
    return !Failed(r, error);
}

bool PostgresChatHistoryStore::LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                                          std::vector<StoredChatMessage>& out, int64_t& lastId,
                                          std::string* error) {
    out.clear();
    lastId = 0;
    if (!Connect(error)) return false;
    Params key;
    key.Bytes(app);
    key.Bytes(channel);
    Result last = Exec(conn_, kLastId, key);
    if (Failed(last, error)) return false;
    if (PQntuples(last.get()) == 1) lastId = std::stoll(PQgetvalue(last.get(), 0, 0));
    Params recent = key;
    recent.Number(static_cast<int64_t>(limit));
    Result rows = Exec(conn_, kRecent, recent);
    if (Failed(rows, error)) return false;
    for (int i = PQntuples(rows.get()) - 1; i >= 0; --i) {
        StoredChatMessage m;
        m.id = std::stoll(PQgetvalue(rows.get(), i, 0));
        m.sender = Unescape(PQgetvalue(rows.get(), i, 1));
        std::string body = Unescape(PQgetvalue(rows.get(), i, 2)), why;
        std::vector<uint8_t> bytes(body.begin(), body.end());
        if (!net::DecodeValue(bytes, m.message, &why)) continue;  // a damaged row is skipped
        out.push_back(std::move(m));
    }
    return true;
}

bool PostgresChatHistoryStore::AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) {
    if (!Connect(error)) return false;
    Result begin(PQexec(conn_, "BEGIN"), PQclear);
    if (Failed(begin, error)) return false;
    std::vector<int64_t> ids;
    std::set<std::pair<std::string, std::string>> ensured;
    for (auto& w : batch) {
        if (ensured.emplace(w.app, w.channel).second) {
            Params key;
            key.Bytes(w.app);
            key.Bytes(w.channel);
            Result r = Exec(conn_, kEnsureChannel, key);
            if (Failed(r, error)) {
                Result rollback(PQexec(conn_, "ROLLBACK"), PQclear);
                return false;
            }
        }
        Params p;
        p.Bytes(w.app);
        p.Bytes(w.channel);
        p.Bytes(w.message.sender);
        p.Bytes(net::EncodeValue(w.message.message));
        p.Number(static_cast<int64_t>(keep));
        p.Number(w.message.id);
        Result r = Exec(conn_, kAppend, p);
        bool bad = Failed(r, error);
        if (!bad && PQntuples(r.get()) != 1) bad = true, *error = "postgresql: append returned no id";
        if (bad) {
            Result rollback(PQexec(conn_, "ROLLBACK"), PQclear);
            return false;
        }
        ids.push_back(std::stoll(PQgetvalue(r.get(), 0, 0)));
    }
    Result commit(PQexec(conn_, "COMMIT"), PQclear);
    if (Failed(commit, error)) return false;
    for (size_t i = 0; i < batch.size(); ++i) batch[i].message.id = ids[i];
    return true;
}

}  // namespace orva::services::chat
