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

}  // namespace
