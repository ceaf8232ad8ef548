// RedisSubscriber.h -- a pub/sub connection on its own thread that hands each message to a callback,
// subscribing again by itself after the server comes back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/common/RedisClient.h"

namespace orva::services::redis {

struct PubSubMessage {
    std::string channel;
    std::string payload;
    std::string pattern;  // the pattern that matched, empty for a plain subscription
};

class RedisSubscriber {
  public:
    using OnMessage = std::function<void(const PubSubMessage&)>;
    // Called with true each time every subscription is in place (after the first connect and
    // after each reconnect: messages published in between are lost, so a user may resynchronise),
    // and with false when the connection is lost.
    using OnState = std::function<void(bool subscribed)>;

    // Callbacks run on the subscriber's thread.
    RedisSubscriber(RedisOptions options, OnMessage onMessage, OnState onState = {});
    ~RedisSubscriber();
    RedisSubscriber(const RedisSubscriber&) = delete;
    RedisSubscriber& operator=(const RedisSubscriber&) = delete;

    void subscribe(const std::string& channel);
    void unsubscribe(const std::string& channel);
    void psubscribe(const std::string& pattern);
    void punsubscribe(const std::string& pattern);

    // True once the server confirmed every subscription asked for so far.
    bool subscribed() const;
    // Waits (with a deadline) until subscribed(); false on time-out.
    bool waitSubscribed(std::chrono::milliseconds timeout);

  private:
    struct Change {
        bool add;
        bool pattern;
        std::string name;
    };
    void run();
    bool connectAndResubscribe(struct redisContext*& ctx, std::string& why);
    void wake();
    void log(net::LogLevel level, const std::string& text) const;

    RedisOptions options_;
    Endpoint endpoint_;
    bool urlValid_ = false;
    OnMessage onMessage_;
    OnState onState_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::set<std::string> channels_, patterns_;  // what should be subscribed
    std::vector<Change> pending_;                // changes not yet sent
    int awaiting_ = 0;                           // confirmations still to come
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    int wakeFd_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace orva::services::redis
