// PasswordHasher.cpp -- libsodium crypto_pwhash_str (argon2id) behind a counting gate.
#include "services/accounts/PasswordHasher.h"

#include <sodium.h>

#include <algorithm>

#include "services/accounts/Crypto.h"

namespace orva::accounts {

// Hashes and checks passwords, with each call holding one of a fixed number of slots while
// libsodium works. hash() and verify() take the slot with acquire() and return it with release();
// mutex_ guards the counts but is not held during the computation itself.
PasswordHasher::PasswordHasher(PasswordCost cost, int maxConcurrent, int maxWaiting)
    : cost_(cost), maxConcurrent_(std::max(1, maxConcurrent)), maxWaiting_(std::max(0, maxWaiting)) {
    InitCrypto();
    // libsodium refuses costs below its minimum, so a lower setting is raised here.
    cost_.opsLimit = std::max<uint64_t>(cost_.opsLimit, crypto_pwhash_OPSLIMIT_MIN);
    cost_.memLimitBytes = std::max<size_t>(cost_.memLimitBytes, crypto_pwhash_MEMLIMIT_MIN);
}

bool PasswordHasher::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_ >= maxConcurrent_) {
        if (waiting_ >= maxWaiting_) return false;
        ++waiting_;
        // The count is tested again after waking, since a new caller may take the freed slot
        // before the woken thread gets the mutex.
        freed_.wait(lock, [&] { return running_ < maxConcurrent_; });
        --waiting_;
    }
    ++running_;
    return true;
}

int PasswordHasher::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void PasswordHasher::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    freed_.notify_one();
}

std::optional<std::string> PasswordHasher::hash(const std::string& password) {
    if (!acquire()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    int rc = crypto_pwhash_str(out, password.data(), password.size(), cost_.opsLimit, cost_.memLimitBytes);
    release();
    if (rc != 0) return std::nullopt;
    return std::string(out);
}

PasswordHasher::Verdict PasswordHasher::verify(const std::string& storedHash, const std::string& password) {
    if (!acquire()) return Verdict::Busy;
    ++verifications_;
    // The stored string carries its own salt and cost, so cost_ plays no part and hashes made
    // under other settings still verify.
    int rc = crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size());
    release();
    return rc == 0 ? Verdict::Match : Verdict::Mismatch;
}

}  // namespace orva::accounts
