// AccountMetrics.h -- what the account service reports to /metrics: the hashing queue (depth, time
// waited for a hashing thread, refusals) and request latencies by script, as Prometheus histograms.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orva::accounts {

class AccountMetrics {
  public:
    using Clock = std::chrono::steady_clock;

    // A request for a hashing thread was queued, started after waiting, or refused ("busy").
    void hashQueued() { ++hashQueued_; }
    void hashStarted(Clock::time_point queuedAt);
    void hashRefused();
    // One answered request of `script` (a label such as "login"), from arrival to answer.
    void answered(const std::string& script, Clock::time_point arrivedAt);

    int64_t hashQueueDepth() const { return hashQueued_.load(); }
    // Appends the figures in the Prometheus text format; `hashRunning` is the hashes being computed.
    void render(std::string& out, int hashRunning) const;

  private:
    struct Histogram {
        static constexpr double kBounds[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,   0.25,   0.5,   1,    2.5,   5};
        uint64_t buckets[std::size(kBounds)] = {};  // counts at or below each bound (not cumulative)
        uint64_t count = 0;
        double sum = 0;
        void observe(double seconds);
        void render(std::string& out, const std::string& name, const std::string& labels) const;
    };

    std::atomic<int64_t> hashQueued_{0};
    mutable std::mutex mutex_;
    uint64_t hashRefused_ = 0;
    Histogram hashWait_;
    std::map<std::string, Histogram> byScript_;
};

}  // namespace orva::accounts
