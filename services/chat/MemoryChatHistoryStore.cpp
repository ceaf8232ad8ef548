/*
 * Keeps each channel's messages in a vector sorted by id; AppendBatch maintains that order and
 * LoadRecent relies on it to return the newest messages, oldest first.
 */
#include "services/chat/MemoryChatHistoryStore.h"

#include <algorithm>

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
    // With 120 held and limit 100, the copy starts at 20; comparing first keeps the unsigned
    // subtraction from wrapping.
    size_t from = all.size() > limit ? all.size() - limit : 0;
    out.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    return true;
}

bool MemoryChatHistoryStore::AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string*) {
    // As the shared store does: a free id within the kept range stays, so the nodes of a test
    // cluster may write in any order.
    for (auto& w : batch) {
        auto& all = channels_[Key(w.app, w.channel)];
        int64_t last = all.empty() ? 0 : all.back().id, id = w.message.id;
        auto at = std::lower_bound(all.begin(), all.end(), id,
                                   [](const StoredChatMessage& m, int64_t v) { return m.id < v; });
        // With last 50 and keep 10, a free 41 to 49 keeps its id, while 40 or a taken id becomes
        // 51.
        bool usable = id > last || (id > 0 && id > last - static_cast<int64_t>(keep) &&
                                    (at == all.end() || at->id != id));
        // The new id goes into the caller's batch, and the insertion point moves to the end to
        // keep the order.
        if (!usable) w.message.id = last + 1, at = all.end();
        all.insert(at, w.message);
        if (all.size() > keep) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(keep));
    }
    return true;
}

}  // namespace orva::services::chat
