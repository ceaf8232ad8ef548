// The hash gate: at most N argon2id computations at once, a bounded queue, refusal beyond it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "services/accounts/PasswordHasher.h"

namespace orva::accounts {
namespace {

TEST(PasswordHasherTest, HashesVerifyAndABusyGateRefusesInsteadOfQueueing) {
    PasswordHasher fast({1, 8 * 1024}, 2, 4);
    auto h = fast.hash("correct horse");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(fast.verify(*h, "correct horse"), PasswordHasher::Verdict::Match);
    EXPECT_EQ(fast.verify(*h, "correct horsf"), PasswordHasher::Verdict::Mismatch);
    EXPECT_EQ(fast.verify("not a hash", "x"), PasswordHasher::Verdict::Mismatch);

    // One slot, no queue: while a slow hash runs, another request is refused at once. A loaded
    // machine can stall this thread until the slow hash is done, so such a try proves nothing and is
    // repeated; a queueing gate lets every second request wait and succeed, and fails all tries.
    PasswordHasher gate({4, 64u << 20}, 1, 0);
    bool refusedWhileRunning = false;
    for (int attempt = 0; attempt < 5 && !refusedWhileRunning; ++attempt) {
        std::atomic<bool> finished{false};
        std::thread slow([&] {
            EXPECT_TRUE(gate.hash("slow one"));
            finished = true;
        });
        while (gate.running() == 0 && !finished) std::this_thread::yield();
        if (!finished) refusedWhileRunning = !gate.hash("second");
        slow.join();
    }
    EXPECT_TRUE(refusedWhileRunning) << "a request was let wait for the busy slot";
    EXPECT_TRUE(gate.hash("after the first finished"));
}

}  // namespace
}  // namespace orva::accounts
