// The worker thread of a relay node: it heartbeats on its own, runs requests off the relay's thread,
// and a node that stops without leaving stays listed only until its time-to-live.
#include <gtest/gtest.h>

#include "services/room/DirectorySync.h"
#include "services/room/MemoryRoomDirectory.h"
#include "tests/support/Wait.h"

using namespace orva::room;
using orva::test::WaitFor;

namespace {

DirectorySyncConfig NodeConfig(const std::string& id) {
    DirectorySyncConfig c;
    c.node.id = id;
    c.node.region = "eu";
    c.node.address = id + ":5055";
    c.heartbeatMs = 20;
    c.ttlMs = 200;
    return c;
}

TEST(DirectorySync, HeartbeatsPublishesAndAnswersRequestsOnItsOwnThread) {
    MemoryRoomDirectory dir;
    DirectorySync a(dir, NodeConfig("a")), b(dir, NodeConfig("b"));
    a.start();
    b.start();
    DirectoryLocal local;
    local.players = 3;
    DirectoryRoom room;
    room.lobby = "1\neu";
    room.name = "duel";
    room.players = 3;
    local.listed.push_back(room);
    b.setLocal(local);
    ASSERT_TRUE(WaitFor([&] {
        auto s = a.snapshot();
        return s->rooms.size() == 1 && s->nodes.size() == 2;
    }));
    EXPECT_EQ(a.snapshot()->rooms[0].nodeId, "b");
    EXPECT_TRUE(b.snapshot()->rooms.empty()) << "a node's own rooms are not in its snapshot";

    DirectoryClaim claim;
    bool done = false;
    a.post([&](RoomDirectory& d) { claim = d.claimRoom("1\neu", "duel", "a"); }, [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }, [&] { a.runCompleted(); }));
    EXPECT_TRUE(claim.ours("a"));

    // Stopped without leaving, as a crash would: listed until its time-to-live runs out.
    b.stop(false);
    EXPECT_EQ(dir.nodes("eu").size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return a.snapshot()->rooms.empty() && a.snapshot()->nodes.size() == 1; }));
    a.stop();
    EXPECT_TRUE(dir.nodes("eu").empty()) << "a node that stops cleanly leaves at once";
}

// Pumped by hand, nothing runs until the test says: a worker stuck on a slow directory.
TEST(DirectorySync, AFullQueueRefusesAtOnceSaysSoOncePerPeriodAndDrains) {
    MemoryRoomDirectory dir;
    DirectorySyncConfig config = NodeConfig("a");
    config.maxQueuedJobs = 3;
    config.maxQueuedBytes = 64 * 1024;
    std::vector<std::string> lines;
    config.log = [&](orva::net::LogLevel, const std::string& line) { lines.push_back(line); };
    DirectorySync a(dir, config);
    int ran = 0, answered = 0;
    auto request = [&](size_t bytes = 0) {
        return a.post([&](RoomDirectory&) { ++ran; }, [&] { ++answered; }, bytes);
    };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(request());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(request()) << "past the count";
    auto q = a.queueStats();
    EXPECT_EQ(q.jobs, 3u);
    EXPECT_EQ(q.refused, 5u);
    ASSERT_EQ(lines.size(), 1u) << "one report per period, not one per refusal";
    EXPECT_NE(lines[0].find("request queue full (3 jobs"), std::string::npos) << lines[0];

    // A release is never lost: it goes in past the budget, and counts in it.
    bool released = false;
    a.postAlways([&](RoomDirectory&) { released = true; });
    EXPECT_EQ(a.queueStats().jobs, 4u);

    a.pump(0);
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(released);
    EXPECT_EQ(a.queueStats().jobs, 4u) << "an answer not yet handed back still holds its place";
    a.runCompleted();
    EXPECT_EQ(answered, 3);
    q = a.queueStats();
    EXPECT_EQ(q.jobs, 0u);
    EXPECT_EQ(q.bytes, 0u);

    // Room by count but not by bytes.
    EXPECT_FALSE(request(64 * 1024));
    EXPECT_TRUE(request(32 * 1024));
    EXPECT_EQ(a.queueStats().refused, 6u);
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
