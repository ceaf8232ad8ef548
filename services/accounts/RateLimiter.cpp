// RateLimiter.cpp -- sliding-window estimate: this window's count plus the overlapping share of the last.
#include "services/accounts/RateLimiter.h"

#include <algorithm>

namespace orva::accounts {
namespace {

// Limits events per key by estimating how many fell within the last window's length. hit() and
// take() find or create the key's counter through touch(), bring it up to date with estimate(),
// count the event and let place() file the key by whether it reached the limit. That filing
// decides what makeRoom() evicts first. Times come from the steady clock, so setting the system
// clock has no effect, and public methods hold mutex_ while they use the counters.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RateLimiter::RateLimiter(int limit, int windowSeconds, size_t maxKeys)
    : limit_(limit),
      windowMs_(std::max<int64_t>(1, windowSeconds) * 1000),
      maxKeys_(std::max<size_t>(2, maxKeys)) {}

int64_t RateLimiter::windowOf(const Counter& c, int64_t nowMs) const {
    return (nowMs - c.origin) / windowMs_;
}

// Rolls the counter forward before reading it, so even a look-up may change it. With a 60 s
// window, 8 events in the previous window, 3 in this one and 15 s elapsed, the result is 3 + 8 *
// 0.75 = 9. After a gap of two windows or more both counts are 0.
double RateLimiter::estimate(Counter& c, int64_t nowMs) {
    int64_t w = windowOf(c, nowMs);
    if (w != c.window) {
        c.previous = w == c.window + 1 ? c.current : 0;
        c.current = 0;
        c.window = w;
    }
    double elapsed = static_cast<double>((nowMs - c.origin) % windowMs_) / static_cast<double>(windowMs_);
    return c.current + c.previous * (1.0 - elapsed);
}

void RateLimiter::place(Counter& c, bool over) {
    std::list<std::string>& from = c.over ? over_ : under_;
    std::list<std::string>& to = over ? over_ : under_;
    // splice moves the node itself, so c.at stays valid; when both lists are the same it just
    // moves the key to the front.
    to.splice(to.begin(), from, c.at);
    c.over = over;
}

void RateLimiter::erase(std::unordered_map<std::string, Counter>::iterator it) {
    (it->second.over ? over_ : under_).erase(it->second.at);
    counters_.erase(it);
}

// Forgets keys whose counts have aged out, then, while still full, the least recently used key
// below the limit; a key over the limit goes only when every kept key is over it.
void RateLimiter::makeRoom(int64_t nowMs) {
    for (auto* list : {&under_, &over_})
        while (!list->empty()) {
            auto it = counters_.find(list->back());
            // A counter last updated in window 3 still weighs on window 4 but not on window 5,
            // when it can go.
            if (it->second.window + 1 >= windowOf(it->second, nowMs)) break;
            erase(it);
        }
    while (counters_.size() >= maxKeys_) {
        auto& list = under_.empty() ? over_ : under_;
        erase(counters_.find(list.back()));
    }
}

RateLimiter::Counter& RateLimiter::touch(const std::string& key, int64_t nowMs) {
    auto it = counters_.find(key);
    if (it == counters_.end()) {
        // Room is made before the insert, so the new key cannot be the one evicted.
        if (counters_.size() >= maxKeys_) makeRoom(nowMs);
        it = counters_.emplace(key, Counter{}).first;
        under_.push_front(key);
        it->second.at = under_.begin();
        it->second.origin = nowMs;
    }
    return it->second;
}

bool RateLimiter::blocked(const std::string& key) {
    if (limit_ <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counters_.find(key);
    return it != counters_.end() && estimate(it->second, NowMs()) >= limit_;
}

bool RateLimiter::seen(const std::string& key) {
    if (limit_ <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counters_.find(key);
    return it != counters_.end() && estimate(it->second, NowMs()) > 0;
}

void RateLimiter::hit(const std::string& key) {
    if (limit_ <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = NowMs();
    Counter& c = touch(key, now);
    // Rolls the window first; otherwise the event would be added to a window that has already
    // ended.
    estimate(c, now);
    ++c.current;
    place(c, estimate(c, now) >= limit_);
}

bool RateLimiter::take(const std::string& key) {
    if (limit_ <= 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = NowMs();
    Counter& c = touch(key, now);
    // A refused attempt is not counted, so retrying does not prolong the block. With limit 5 and a
    // fresh key, the fifth call succeeds and moves the key to over_, and a sixth right after it is
    // refused.
    if (estimate(c, now) >= limit_) {
        place(c, true);
        return false;
    }
    ++c.current;
    place(c, estimate(c, now) >= limit_);
    return true;
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counters_.find(key);
    if (it != counters_.end()) erase(it);
}

size_t RateLimiter::keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_.size();
}

}  // namespace orva::accounts
