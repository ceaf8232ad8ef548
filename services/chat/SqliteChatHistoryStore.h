// SqliteChatHistoryStore.h -- channel history in one table of a SQLite file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/chat/ChatHistoryStore.h"

namespace orva::services::sqlite {
class Db;
}

namespace orva::services::chat {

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
    bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) override;

  private:
    std::string path_;
    std::unique_ptr<sqlite::Db> db_;
};

}  // namespace orva::services::chat
