// RateLimiter.cpp -- sliding-window estimate: this window's count plus the overlapping share of the last.
#include "services/accounts/RateLimiter.h"

namespace orva::accounts {
namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr size_t kMaxKeys = 100000;  // a spray of addresses must not grow memory without bound

}  // namespace

RateLimiter::RateLimiter(int limit, int windowSeconds)
    : limit_(limit), windowMs_(std::max<int64_t>(1, windowSeconds) * 1000) {}

double RateLimiter::estimate(Counter& c, int64_t nowMs) {
    int64_t w = nowMs / windowMs_;
    if (w != c.window) {
        c.previous = w == c.window + 1 ? c.current : 0;
        c.current = 0;
        c.window = w;
    }
    double elapsed = static_cast<double>(nowMs % windowMs_) / static_cast<double>(windowMs_);
    return c.current + c.previous * (1.0 - elapsed);
}

void RateLimiter::prune(int64_t nowMs) {
    int64_t w = nowMs / windowMs_;
    for (auto it = counters_.begin(); it != counters_.end();)
        it = it->second.window + 1 < w ? counters_.erase(it) : std::next(it);
    if (counters_.size() >= kMaxKeys) counters_.clear();
}

bool RateLimiter::blocked(const std::string& key) {
    if (limit_ <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counters_.find(key);
    return it != counters_.end() && estimate(it->second, NowMs()) >= limit_;
}

void RateLimiter::hit(const std::string& key) {
    if (limit_ <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = NowMs();
    if (counters_.size() >= kMaxKeys) prune(now);
    Counter& c = counters_[key];
    estimate(c, now);
    ++c.current;
}

bool RateLimiter::take(const std::string& key) {
    if (limit_ <= 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = NowMs();
    if (counters_.size() >= kMaxKeys) prune(now);
    Counter& c = counters_[key];
    if (estimate(c, now) >= limit_) return false;
    ++c.current;
    return true;
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_.erase(key);
}

}  // namespace orva::accounts
