// ChatHistoryStore.h -- where public channel history lives between restarts: the interface of the SQLite
// store (one node), the PostgreSQL one (several nodes sharing channels), the memory one for tests, and
// the writer that puts a store's writes on a thread of their own.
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

struct ChatHistoryWrite {
    std::string app, channel;
    StoredChatMessage message;
};

// One thread at a time (the store itself does not lock).
class ChatHistoryStore {
  public:
    virtual ~ChatHistoryStore() = default;
    // The last `limit` messages of a channel, oldest first, and the highest id ever stored (0 if none).
    virtual bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                            std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) = 0;
    // Stores the messages in order, in one transaction, and forgets those more than `keep` behind each
    // one. A message keeps the id it carries when that is above every id of its channel (the shared
    // store also keeps a lower one that no message has); one without an id (0), or whose id is taken,
    // gets the channel's next id, written back into it. A channel never holds an id twice.
    virtual bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) = 0;

    bool Append(const std::string& app, const std::string& channel, StoredChatMessage& message, size_t keep,
                std::string* error) {
        std::vector<ChatHistoryWrite> one{{app, channel, message}};
        if (!AppendBatch(one, keep, error)) return false;
        message.id = one[0].message.id;
        return true;
    }
};

}  // namespace orva::services::chat
