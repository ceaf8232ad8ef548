// RedisChatBus.h -- the chat nodes of a cluster joined through one Redis server: pub/sub for events,
// a hash of which node holds which user, and a key per live node that expires when it stops beating.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/chat/ChatBus.h"
#include "services/chat/ChatService.h"

namespace orva::services::redis {
class RedisClient;
class RedisSubscriber;
}  // namespace orva::services::redis

namespace orva::services::chat {

struct RedisChatBusConfig {
    std::string url;     // redis://host:port
    std::string nodeId;  // empty picks a random one
    ChatLogFn log;
    std::chrono::seconds nodeTtl{15};  // a node that stops beating counts as gone after this
    std::string password;              // sent with AUTH, kept out of the url and the log
};

class RedisChatBus : public ChatBus {
  public:
    // `onEvent` runs on the subscriber's thread with each payload another node (or this one) published.
    using OnEvent = std::function<void(std::vector<uint8_t>)>;
    RedisChatBus(RedisChatBusConfig config, OnEvent onEvent);
    ~RedisChatBus() override;

    // False only for a malformed url; a server that does not answer yet is logged and tried again.
    bool Start(std::string* error);
    // True once subscribed; tests wait on it before publishing.
    bool Subscribed() const;

    const std::string& NodeId() const override { return config_.nodeId; }
    bool Publish(const std::vector<uint8_t>& event) override;
    void SetUserHere(const std::string& userKey, bool here) override;
    bool UserElsewhere(const std::string& userKey) override;
    int64_t NextMessageId(const std::string& channelKey, int64_t known) override;
    void Tick() override;

  private:
    void Log(ChatLogLevel level, const std::string& text) const;
    void Lost(const char* doing);

    RedisChatBusConfig config_;
    OnEvent onEvent_;
    std::unique_ptr<redis::RedisClient> client_;
    std::unique_ptr<redis::RedisSubscriber> subscriber_;
    std::set<std::string> localUsers_;  // written again after Redis comes back
    std::chrono::steady_clock::time_point nextBeat_{};
    bool up_ = true;                      // as the service's thread last saw it
    std::atomic<bool> resync_{true};      // the subscriber reconnected: beat and register users now
};

}  // namespace orva::services::chat
