// ChatHistoryStore.h -- where public channel history lives between restarts (SQLite, or memory for tests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "net/Value.h"

namespace orva::services::sqlite {
class Db;
}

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
    // Stores one message and forgets those more than `keep` behind it.
    virtual bool Append(const std::string& app, const std::string& channel, const StoredChatMessage& message,
                        size_t keep, std::string* error) = 0;
};

class MemoryChatHistoryStore : public ChatHistoryStore {
  public:
    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override;
    bool Append(const std::string& app, const std::string& channel, const StoredChatMessage& message,
                size_t keep, std::string* error) override;

  private:
    std::map<std::string, std::vector<StoredChatMessage>> channels_;
};

// One table in a SQLite file (WAL), so history survives a restart of the service.
class SqliteChatHistoryStore : public ChatHistoryStore {
  public:
    explicit SqliteChatHistoryStore(std::string path);
    ~SqliteChatHistoryStore() override;
    SqliteChatHistoryStore(const SqliteChatHistoryStore&) = delete;
    SqliteChatHistoryStore& operator=(const SqliteChatHistoryStore&) = delete;

    bool Open(std::string* error);
    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override;
    bool Append(const std::string& app, const std::string& channel, const StoredChatMessage& message,
                size_t keep, std::string* error) override;

  private:
    std::string path_;
    std::unique_ptr<sqlite::Db> db_;
};

}  // namespace orva::services::chat
