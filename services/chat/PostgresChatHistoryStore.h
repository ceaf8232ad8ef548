// PostgresChatHistoryStore.h -- channel history shared by every chat node of a cluster, in PostgreSQL.
#pragma once

#include <string>
#include <vector>

#include "services/chat/ChatHistoryStore.h"

struct pg_conn;

namespace orva::services::chat {

// Several chat nodes share channels, so they need one history and one id sequence per channel; the
// alternative, each node's SQLite with a home node per channel, would make every message to a channel
// hop to its home node and lose the channel with that node. The cluster already runs PostgreSQL for
// accounts, so the chat history lives there too. The nodes number messages through the bus before
// delivering them; the store keeps those ids and, in the same statement, raises a per-channel counter
// row that numbers what comes without a usable id, so the history never holds an id twice.
class PostgresChatHistoryStore : public ChatHistoryStore {
  public:
    // `conninfo` is a libpq connection string or a postgresql:// URI.
    explicit PostgresChatHistoryStore(std::string conninfo);
    ~PostgresChatHistoryStore() override;
    PostgresChatHistoryStore(const PostgresChatHistoryStore&) = delete;
    PostgresChatHistoryStore& operator=(const PostgresChatHistoryStore&) = delete;

    bool Open(std::string* error);
    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override;
    bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) override;

  private:
    bool Connect(std::string* error);
    std::string conninfo_;
    pg_conn* conn_ = nullptr;
};

}  // namespace orva::services::chat
