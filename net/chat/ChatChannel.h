// ChatChannel.h -- the messages of one public or private chat channel, oldest first, kept up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/Value.h"

namespace orva::net::chat {

class ChatChannel {
  public:
    ChatChannel(std::string name, bool isPrivate, size_t maxMessages)
        : name_(std::move(name)), private_(isPrivate), maxMessages_(maxMessages) {}

    const std::string& Name() const { return name_; }
    bool IsPrivate() const { return private_; }
    const std::vector<std::string>& Senders() const { return senders_; }
    const std::vector<Value>& Messages() const { return messages_; }
    size_t MessageCount() const { return messages_.size(); }
    int64_t LastMessageId() const { return lastId_; }

    // One line "{sender}: {message}" per message, each ended by a line break.
    std::string ToStringMessages() const;
    void ClearMessages();
    void Add(const std::string& sender, const Value& message, int64_t id = 0);

  private:
    std::string name_;
    bool private_;
    size_t maxMessages_;
    std::vector<std::string> senders_;
    std::vector<Value> messages_;
    int64_t lastId_ = 0;
};

// Text of one message as a channel shows it: strings as they are, anything else in debug form.
std::string ChatMessageText(const Value& message);

}  // namespace orva::net::chat
