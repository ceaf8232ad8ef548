/*
 * Stores a channel's senders and messages in two parallel vectors, which must change together
 * because one index serves both.
 */
#include "net/chat/ChatChannel.h"

namespace orva::net::chat {

std::string ChatMessageText(const Value& message) {
    if (auto* s = message.tryGet<std::string>()) return *s;
    return message.debugString();
}

std::string ChatChannel::ToStringMessages() const {
    std::string text;
    for (size_t i = 0; i < messages_.size(); ++i)
        text += senders_[i] + ": " + ChatMessageText(messages_[i]) + "\n";
    return text;
}

// lastId_ survives, so history that was stored before the clearing is still recognised as old.
void ChatChannel::ClearMessages() {
    senders_.clear();
    messages_.clear();
}

void ChatChannel::Add(const std::string& sender, const Value& message, int64_t id) {
    senders_.push_back(sender);
    messages_.push_back(message);
    if (id > lastId_) lastId_ = id;
    // Each call adds one entry, so dropping one from the front restores the bound.
    if (messages_.size() > maxMessages_) {
        senders_.erase(senders_.begin());
        messages_.erase(messages_.begin());
    }
}

}  // namespace orva::net::chat
