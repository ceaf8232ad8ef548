// MemoryChatHistoryStore.h -- channel history kept in memory only (tests, a service without a data folder).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/chat/ChatHistoryStore.h"

namespace orva::services::chat {

class MemoryChatHistoryStore : public ChatHistoryStore {
  public:
    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override;
    bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) override;

  private:
    std::map<std::string, std::vector<StoredChatMessage>> channels_;
};

}  // namespace orva::services::chat
