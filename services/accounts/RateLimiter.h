// RateLimiter.h -- counts events per key (an address, an account) in a sliding pair of windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orva::accounts {

class RateLimiter {
  public:
    // At most `limit` events per key within `windowSeconds`; limit 0 turns the limiter off.
    // At most `maxKeys` keys are kept: past that the oldest key below its limit is forgotten first,
    // so a spray of fresh keys cannot wipe the counter of a key that is over it.
    RateLimiter(int limit, int windowSeconds, size_t maxKeys = 100000);

    // True when the key has used up its allowance (checked before any expensive work).
    bool blocked(const std::string& key);
    // True when the key has any event counted in the last two windows.
    bool seen(const std::string& key);
    // Counts one event for the key.
    void hit(const std::string& key);
    // blocked() is false, then hit(): the usual check-and-count of an attempt.
    bool take(const std::string& key);
    void clear(const std::string& key);
    size_t keys();

  private:
    struct Counter {
        // Windows start at the key's first event: where they fall is the key's own, not the clock's,
        // so an allowance never shrinks just because a wall-clock boundary passed mid-burst.
        int64_t origin = 0;
        int64_t window = 0;  // index of the current window since origin
        int current = 0, previous = 0;
        bool over = false;  // on the over-limit list
        std::list<std::string>::iterator at;
    };
    double estimate(Counter& c, int64_t nowMs);
    int64_t windowOf(const Counter& c, int64_t nowMs) const;
    Counter& touch(const std::string& key, int64_t nowMs);
    void place(Counter& c, bool over);
    void makeRoom(int64_t nowMs);
    void erase(std::unordered_map<std::string, Counter>::iterator it);

    int limit_;
    int64_t windowMs_;
    size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Counter> counters_;
    // Least recently used at the back; keys at or over the limit are kept on their own list.
    std::list<std::string> under_, over_;
};

}  // namespace orva::accounts
