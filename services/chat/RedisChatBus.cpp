#include "services/chat/RedisChatBus.h"

#include <cstdio>
#include <random>

#include "services/common/RedisClient.h"
#include "services/common/RedisSubscriber.h"

namespace orva::services::chat {

namespace {

constexpr const char* kChannel = "orva:chat";
constexpr const char* kUsers = "orva:chat:users";
const std::string kNodePrefix = "orva:chat:node:";

// Only the node that holds the user takes it out: another node may already have taken it over.
constexpr const char* kForgetUser =
    "if redis.call('HGET', KEYS[1], ARGV[1]) == ARGV[2] then return redis.call('HDEL', KEYS[1], ARGV[1]) end "
    "return 0";
// Elsewhere: held by another node whose heartbeat key has not expired.
constexpr const char* kUserElsewhere =
    "local n = redis.call('HGET', KEYS[1], ARGV[1]) "
    "if not n or n == ARGV[2] then return 0 end "
    "return redis.call('EXISTS', ARGV[3] .. n)";

// A channel's id counter, raised to what the asking node has seen first (Redis may have restarted
// empty, or the key expired). Counters of quiet channels expire, so made-up channel names do not pile up.
const std::string kIdPrefix = "orva:chat:ids:";
constexpr const char* kNextId =
    "local v = tonumber(redis.call('GET', KEYS[1]) or '0') "
    "local known = tonumber(ARGV[1]) "
    "if known > v then v = known end "
    "v = v + 1 "
    "redis.call('SET', KEYS[1], v, 'EX', ARGV[2]) "
    "return v";
constexpr int kIdTtlSeconds = 15 * 60;  // by then every node has long stored what it numbered

std::string RandomNodeId() {
    std::random_device rd;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", rd(), rd());
    return text;
}

}  // namespace

RedisChatBus::RedisChatBus(RedisChatBusConfig config, OnEvent onEvent)
    : config_(std::move(config)), onEvent_(std::move(onEvent)) {
    if (config_.nodeId.empty()) config_.nodeId = RandomNodeId();
}

RedisChatBus::~RedisChatBus() {
    subscriber_.reset();
    if (!client_ || !client_->connected()) return;
    // Leaving cleanly: the others need not wait for the heartbeat to expire.
    for (auto& user : localUsers_) client_->eval(kForgetUser, {kUsers}, {user, config_.nodeId});
    client_->command({"DEL", kNodePrefix + config_.nodeId});
}

void RedisChatBus::Log(ChatLogLevel level, const std::string& text) const {
    if (config_.log) config_.log(level, text);
}

bool RedisChatBus::Start(std::string* error) {
    std::string why;
    if (!redis::ParseRedisUrl(config_.url, &why)) return *error = "chat redis url: " + why, false;
    redis::RedisOptions options;
    options.url = config_.url;
    options.password = config_.password;
    options.name = "chat redis";
    options.connectTimeout = std::chrono::milliseconds(500);
    options.commandTimeout = std::chrono::milliseconds(500);  // the chat thread waits on each command
    options.log = [log = config_.log](net::LogLevel level, const std::string& text) {
        if (log)
            log(level == net::LogLevel::Error     ? ChatLogLevel::Error
                : level == net::LogLevel::Warning ? ChatLogLevel::Warning
                                                  : ChatLogLevel::Info,
                text);
    };
    client_ = std::make_unique<redis::RedisClient>(options);
    subscriber_ = std::make_unique<redis::RedisSubscriber>(
        options,
        [this](const redis::PubSubMessage& m) {
            onEvent_(std::vector<uint8_t>(m.payload.begin(), m.payload.end()));
        },
        [this](bool subscribed) {
            if (subscribed) resync_ = true;
        });
    subscriber_->subscribe(kChannel);
    if (!client_->connect())
        Log(ChatLogLevel::Error,
            "chat: redis at " + config_.url + " is not usable yet; serving this node's clients only");
    Log(ChatLogLevel::Info, "chat: node " + config_.nodeId + " shares channels through " + config_.url);
    return true;
}

bool RedisChatBus::Subscribed() const {
    return subscriber_ && subscriber_->subscribed();
}

void RedisChatBus::Lost(const char* doing) {
    if (!up_) return;
    up_ = false;
    Log(ChatLogLevel::Error, std::string("chat: lost redis (") + doing + "), serving this node's clients only");
}

bool RedisChatBus::Publish(const std::vector<uint8_t>& event) {
    auto r = client_->command({"PUBLISH", kChannel, std::string(event.begin(), event.end())});
    if (!r || r->isError()) return Lost("publish"), false;
    return true;
}

void RedisChatBus::SetUserHere(const std::string& userKey, bool here) {
    if (here) {
        localUsers_.insert(userKey);
        if (!client_->command({"HSET", kUsers, userKey, config_.nodeId})) Lost("user directory");
    } else {
        localUsers_.erase(userKey);
        if (!client_->eval(kForgetUser, {kUsers}, {userKey, config_.nodeId})) Lost("user directory");
    }
}

bool RedisChatBus::UserElsewhere(const std::string& userKey) {
    auto r = client_->eval(kUserElsewhere, {kUsers}, {userKey, config_.nodeId, kNodePrefix});
    if (!r) return Lost("user directory"), false;
    return r->isInteger() && r->integer == 1;
}

int64_t RedisChatBus::NextMessageId(const std::string& channelKey, int64_t known) {
    auto r = client_->eval(kNextId, {kIdPrefix + channelKey}, {std::to_string(known), std::to_string(kIdTtlSeconds)});
    if (!r) return Lost("message ids"), 0;
    return r->isInteger() ? r->integer : 0;
}

void RedisChatBus::Tick() {
    auto now = std::chrono::steady_clock::now();
    bool resync = resync_.exchange(false);
    if (!resync && now < nextBeat_) return;
    nextBeat_ = now + config_.nodeTtl / 3;
    std::vector<redis::RedisClient::Args> commands{
        {"SET", kNodePrefix + config_.nodeId, "1", "EX", std::to_string(config_.nodeTtl.count())}};
    // After an outage Redis may have restarted empty: say again who is here.
    if (resync || !up_)
        for (auto& user : localUsers_) commands.push_back({"HSET", kUsers, user, config_.nodeId});
    if (!client_->pipeline(commands)) {
        if (resync) resync_ = true;
        return Lost("heartbeat");
    }
    if (!up_) {
        up_ = true;
        Log(ChatLogLevel::Info, "chat: redis back at " + config_.url);
    }
}

}  // namespace orva::services::chat
