// RedisClient.h -- one connection to a Redis server: binary-safe commands given as argument lists,
// pipelines, scripts, an optional password, and reconnection with back-off after a lost server.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/Log.h"

struct redisContext;
struct redisReply;

namespace orva::services::redis {

// A server's answer. Error replies ("ERR ...", "NOSCRIPT ...") are answers, not lost connections.
struct Reply {
    enum class Type { Nil, Status, Error, Integer, String, Array };
    Type type = Type::Nil;
    int64_t integer = 0;
    std::string str;  // the text of a String, Status or Error
    std::vector<Reply> elements;

    bool isNil() const { return type == Type::Nil; }
    bool isError() const { return type == Type::Error; }
    bool isString() const { return type == Type::String; }
    bool isInteger() const { return type == Type::Integer; }
    bool isArray() const { return type == Type::Array; }
    bool isOk() const { return type == Type::Status && str == "OK"; }
};

Reply ConvertReply(const redisReply& r);

// Where a server is. A url is redis://host[:port][/db]; a password never goes in it (it would be
// logged with the url) but in its own setting.
struct Endpoint {
    std::string host;
    int port = 6379;
    int db = 0;
    std::string describe() const { return host + ":" + std::to_string(port); }
};
std::optional<Endpoint> ParseRedisUrl(const std::string& url, std::string* error);

struct RedisOptions {
    std::string url = "redis://127.0.0.1:6379";
    std::string password;  // sent with AUTH when set; never logged
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds commandTimeout{2000};
    // After a failed connect the next attempt waits reconnectMin, doubling up to reconnectMax;
    // commands in the meantime fail at once instead of stalling the caller.
    std::chrono::milliseconds reconnectMin{50};
    std::chrono::milliseconds reconnectMax{2000};
    std::string name = "redis";  // prefix of this connection's log lines
    net::LogSink log;
};

// Thread-safe: callers take turns on the one connection. Every call returns nullopt when the
// server cannot be reached; the outage is logged once when it starts and once when it ends.
class RedisClient {
  public:
    using Args = std::vector<std::string>;

    explicit RedisClient(RedisOptions options);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // False (and logged) when the url is malformed or the server does not answer.
    bool connect();
    bool connected() const;
    const Endpoint& endpoint() const { return endpoint_; }
    bool validUrl() const { return urlValid_; }

    std::optional<Reply> command(const Args& args);
    // Sends every command before reading any answer; the answers come back in order.
    std::optional<std::vector<Reply>> pipeline(const std::vector<Args>& commands);
    // Runs a Lua script atomically: EVALSHA of the script's digest, loaded again with SCRIPT LOAD
    // when the server lacks it (a restarted server forgets its scripts).
    std::optional<Reply> eval(const std::string& script, const Args& keys, const Args& args);

    // How many times a lost connection was established again (tests and metrics).
    uint64_t reconnects() const;

  private:
    bool ensureConnected();  // with mu_ held
    bool openLocked();
    void dropLocked(const std::string& why);
    void log(net::LogLevel level, const std::string& text) const;

    RedisOptions options_;
    Endpoint endpoint_;
    bool urlValid_ = false;
    mutable std::mutex mu_;
    redisContext* ctx_ = nullptr;
    bool everConnected_ = false;
    bool outageLogged_ = false;
    uint64_t reconnects_ = 0;
    std::chrono::milliseconds backoff_{0};
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::unordered_map<std::string, std::string> scriptSha_;  // script text -> digest
};

}  // namespace orva::services::redis
