// AccountMetrics.cpp -- counters under one lock: a request takes it once or twice, far below the cost
// of the request itself.
#include "services/accounts/AccountMetrics.h"

#include <cstdio>

namespace orva::accounts {
namespace {

double Since(AccountMetrics::Clock::time_point t) {
    return std::chrono::duration<double>(AccountMetrics::Clock::now() - t).count();
}

std::string Number(double v) {
    // With six significant digits even a negative value with a three-digit exponent fits easily in
    // 32 bytes. A bound of 0.0025 prints as "0.0025" and 1 as "1".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

// Each value goes into the first bucket whose bound covers it: 0.03 s lands in the 0.05 one. Above
// 5 s it enters no bucket and shows only in count and sum.
void AccountMetrics::Histogram::observe(double seconds) {
    for (size_t i = 0; i < std::size(kBounds); ++i)
        if (seconds <= kBounds[i]) {
            ++buckets[i];
            break;
        }
    ++count;
    sum += seconds;
}

void AccountMetrics::Histogram::render(std::string& out, const std::string& name,
                                       const std::string& labels) const {
    std::string prefix = labels.empty() ? "{" : "{" + labels + ",";
    uint64_t cumulative = 0;
    for (size_t i = 0; i < std::size(kBounds); ++i) {
        // Prometheus expects each bucket to include the smaller ones, so the separate counts are
        // added up here: 2 and then 3 are printed as 2 and 5.
        cumulative += buckets[i];
        out += name + "_bucket" + prefix + "le=\"" + Number(kBounds[i]) + "\"} " + std::to_string(cumulative) +
               "\n";
    }
    // Uses count rather than the running total, because values above the last bound are in no
    // bucket.
    out += name + "_bucket" + prefix + "le=\"+Inf\"} " + std::to_string(count) + "\n";
    std::string plain = labels.empty() ? "" : "{" + labels + "}";
    out += name + "_sum" + plain + " " + Number(sum) + "\n";
    out += name + "_count" + plain + " " + std::to_string(count) + "\n";
}

// Every hashQueued call must be matched by exactly one hashStarted or hashRefused, or the reported
// depth drifts. The depth is atomic and needs no lock.
void AccountMetrics::hashStarted(Clock::time_point queuedAt) {
    --hashQueued_;
    // Measured before taking the lock, so waiting for the mutex does not inflate the figure;
    // answered does the same.
    double waited = Since(queuedAt);
    std::lock_guard<std::mutex> lock(mutex_);
    hashWait_.observe(waited);
}

void AccountMetrics::hashRefused() {
    --hashQueued_;
    std::lock_guard<std::mutex> lock(mutex_);
    ++hashRefused_;
}

void AccountMetrics::answered(const std::string& script, Clock::time_point arrivedAt) {
    double took = Since(arrivedAt);
    std::lock_guard<std::mutex> lock(mutex_);
    // The first answer for a script creates its histogram, so a script appears in the output only
    // once it has been used.
    byScript_[script].observe(took);
}

void AccountMetrics::render(std::string& out, int hashRunning) const {
    // One lock over the whole rendering keeps each histogram's buckets, sum and count consistent
    // with each other.
    std::lock_guard<std::mutex> lock(mutex_);
    out += "# HELP orva_accounts_hash_queue_depth Password checks waiting for a hashing thread.\n"
           "# TYPE orva_accounts_hash_queue_depth gauge\norva_accounts_hash_queue_depth " +
           std::to_string(hashQueued_.load()) + "\n";
    out += "# HELP orva_accounts_hash_running Password hashes being computed now.\n"
           "# TYPE orva_accounts_hash_running gauge\norva_accounts_hash_running " +
           std::to_string(hashRunning) + "\n";
    out += "# HELP orva_accounts_hash_refused_total Requests answered busy because the hashing queue was full.\n"
           "# TYPE orva_accounts_hash_refused_total counter\norva_accounts_hash_refused_total " +
           std::to_string(hashRefused_) + "\n";
    out += "# HELP orva_accounts_hash_wait_seconds Time a password check waited for a hashing thread.\n"
           "# TYPE orva_accounts_hash_wait_seconds histogram\n";
    hashWait_.render(out, "orva_accounts_hash_wait_seconds", "");
    out += "# HELP orva_accounts_request_seconds Time from a request's arrival to its answer, by script.\n"
           "# TYPE orva_accounts_request_seconds histogram\n";
    for (const auto& [script, h] : byScript_)
        h.render(out, "orva_accounts_request_seconds", "script=\"" + script + "\"");
}

}  // namespace orva::accounts
