#include "services/chat/MemoryChatHistoryStore.h"

namespace orva::services::chat {

namespace {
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
    size_t from = all.size() > limit ? all.size() - limit : 0;
    out.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    return true;
}

bool MemoryChatHistoryStore::Append(const std::string& app, const std::string& channel,
                                    StoredChatMessage& message, size_t keep, std::string*) {
    auto& all = channels_[Key(app, channel)];
    message.id = all.empty() ? 1 : all.back().id + 1;
    all.push_back(message);
    if (all.size() > keep) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(keep));
    return true;
}

}  // namespace orva::services::chat
