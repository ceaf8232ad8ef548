// PasswordHasher.h -- argon2id hashing with a bound on how many hashes run at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orva::accounts {

struct PasswordCost {
    uint64_t opsLimit = 2;             // argon2id passes
    size_t memLimitBytes = 19u << 20;  // 19 MiB: the usual minimum for interactive logins
};

// Each hash takes tens of milliseconds and megabytes of memory, so a burst of sign-ins would
// exhaust both; at most `maxConcurrent` run at once and at most `maxWaiting` wait for a slot.
// Others are refused at once (the caller answers "busy") instead of queueing without bound.
class PasswordHasher {
  public:
    PasswordHasher(PasswordCost cost, int maxConcurrent, int maxWaiting);

    enum class Verdict { Match, Mismatch, Busy };
    // nullopt when busy or when hashing failed (out of memory).
    std::optional<std::string> hash(const std::string& password);
    Verdict verify(const std::string& storedHash, const std::string& password);

    const PasswordCost& cost() const { return cost_; }
    int maxConcurrent() const { return maxConcurrent_; }
    int running() const;                                              // hashes being computed now
    uint64_t verifications() const { return verifications_.load(); }  // password checks made so far

  private:
    bool acquire();
    void release();

    PasswordCost cost_;
    int maxConcurrent_, maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0, waiting_ = 0;
    std::atomic<uint64_t> verifications_{0};
};

}  // namespace orva::accounts
