// RateLimiter.h -- counts events per key (an address, an account) in a sliding pair of windows.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orva::accounts {

class RateLimiter {
  public:
    // At most `limit` events per key within `windowSeconds`; limit 0 turns the limiter off.
    RateLimiter(int limit, int windowSeconds);

    // True when the key has used up its allowance (checked before any expensive work).
    bool blocked(const std::string& key);
    // Counts one event for the key.
    void hit(const std::string& key);
    // blocked() is false, then hit(): the usual check-and-count of an attempt.
    bool take(const std::string& key);
    void clear(const std::string& key);

  private:
    struct Counter {
        int64_t window = 0;  // index of the current window
        int current = 0, previous = 0;
    };
    double estimate(Counter& c, int64_t nowMs);
    void prune(int64_t nowMs);

    int limit_;
    int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Counter> counters_;
};

}  // namespace orva::accounts
