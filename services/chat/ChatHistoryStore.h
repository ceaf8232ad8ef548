// ChatHistoryStore.h -- where public channel history lives between restarts: the interface of the SQLite
// store (one node), the PostgreSQL one (several nodes sharing channels) and the memory one for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/Value.h"

namespace orva::services::chat {

struct StoredChatMessage {
    int64_t id = 0;  // increases by one per message of a channel
    std::string sender;
    net::Value message;
};

// Called only from the chat service's thread.
class ChatHistoryStore {
  public:
    virtual ~ChatHistoryStore() = default;
    // The last `limit` messages of a channel, oldest first, and the highest id ever stored (0 if none).
    virtual bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                            std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) = 0;
    // Stores one message under the next id of its channel, written into `message.id`, and forgets
    // those more than `keep` behind it. The store hands out the ids, so nodes sharing it agree on them.
    virtual bool Append(const std::string& app, const std::string& channel, StoredChatMessage& message,
                        size_t keep, std::string* error) = 0;
};

}  // namespace orva::services::chat
