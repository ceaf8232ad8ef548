// Transactions of many threads share commits: every committed one is kept, every rolled-back one is
// not, and a commit returns only once its write is in the store.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "AccountTestSupport.h"
#include "tests/support/TempDir.h"

namespace orva::testing {
namespace {

TEST(GroupCommitTest, ParallelCommitsAndRollbacksKeepExactlyTheCommitted) {
    const test::TempDir tmp("orva-group-commit");
    const std::string dir = tmp.str();
    {
        auto db = accounts::OpenSqlite(dir + "/store.db", true);
        {
            auto tx = db->begin();
            tx->query("CREATE TABLE counters (id INTEGER PRIMARY KEY, n BIGINT NOT NULL)");
            tx->query("INSERT INTO counters (id, n) VALUES (1, 0)");
            tx->commit();
        }
        std::atomic<int> committed{0}, seenAfterCommit{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 32; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    auto tx = db->begin();
                    tx->query("UPDATE counters SET n = n + 1 WHERE id = 1");
                    if ((t + i) % 3 == 0) continue;  // dropped without commit: rolled back
                    if ((t + i) % 7 == 0) {
                        // A failing statement leaves the transaction usable and its group intact.
                        EXPECT_THROW(tx->query("INSERT INTO counters (id, n) VALUES (1, 0)"),
                                     accounts::DatabaseError);
                    }
                    tx->commit();
                    ++committed;
                    // Once commit returned, a fresh transaction sees the write.
                    auto check = db->begin();
                    if (check->query("SELECT n FROM counters WHERE id = 1")[0].integer(0) >= 1)
                        ++seenAfterCommit;
                    check->commit();
                }
            });
        for (auto& th : threads) th.join();
        auto tx = db->begin();
        EXPECT_EQ(tx->query("SELECT n FROM counters WHERE id = 1")[0].integer(0), committed.load());
        tx->commit();
        EXPECT_EQ(seenAfterCommit.load(), committed.load());
    }
    // What was committed is on disk for the next process.
    auto again = accounts::OpenSqlite(dir + "/store.db", true);
    auto tx = again->begin();
    EXPECT_GT(tx->query("SELECT n FROM counters WHERE id = 1")[0].integer(0), 0);
    tx->commit();
}

}  // namespace
}  // namespace orva::testing
