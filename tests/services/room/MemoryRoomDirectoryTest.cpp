// The in-process directory: claims are exclusive, and everything a node published leaves with it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "services/room/MemoryRoomDirectory.h"

using namespace orva::room;

namespace {

// Drives MemoryRoomDirectory directly, with no worker thread in between. Most tests go through
// DirectoryRig, whose nowMs is the directory's clock, so expiry and ageing are reached by adding
// to a number instead of sleeping; the racing test uses the default clock and real threads. A node
// has to be registered before its claims and publications are accepted, so the tests register
// first. RoomOf puts its rooms in lobby "1.0\neu", and lookups meant to find such a room must pass
// that same string.
DirectoryNode NodeOf(const std::string& id, const std::string& region) {
    DirectoryNode n;
    n.id = id;
    n.region = region;
    n.address = id + ":7000";
    return n;
}

struct DirectoryRig {
    int64_t nowMs = 1000;
    // The clock lambda reads nowMs through this, so nowMs is declared first to be initialised
    // before the directory can ask for it, and a rig has to stay where it was built.
    MemoryRoomDirectory dir{[this] { return nowMs; }};

    void node(const std::string& id, const std::string& region, int64_t ttlMs = 5000) {
        dir.registerNode(NodeOf(id, region), ttlMs);
    }
};

DirectoryRoom RoomOf(const std::string& name, uint32_t players) {
    DirectoryRoom r;
    r.lobby = "1.0\neu";
    r.name = name;
    r.players = players;
    r.info["Name"] = orva::net::Value(name);
    return r;
}

TEST(MemoryRoomDirectory, ANodeThatStopsHeartbeatingTakesItsRoomsPlayersAndClaimsAlong) {
    DirectoryRig rig;
    rig.node("a", "eu");
    rig.node("b", "eu");
    ASSERT_TRUE(rig.dir.claimRoom("1.0\neu", "duel", "b").ours("b"));
    ASSERT_TRUE(rig.dir.publishRooms("b", {RoomOf("duel", 2)}));
    ASSERT_TRUE(rig.dir.publishPlayers("b", {{"ann", "1.0\neu", "", "duel"}}));
    ASSERT_EQ(rig.dir.rooms("eu").size(), 1u);
    EXPECT_EQ(rig.dir.rooms("eu")[0].nodeId, "b");
    EXPECT_EQ(rig.dir.locateRoom("1.0\neu", "duel")->address, "b:7000");
    ASSERT_EQ(rig.dir.findUsers({"ann", "bob"}).size(), 1u);
    EXPECT_EQ(rig.dir.findUsers({"ann"})[0].nodeId, "b");

    // a keeps beating, b does not
    rig.nowMs += 3000;
    rig.node("a", "eu");
    // b registered at 1000 for 5000 ms, so it lasts until 6000; the clock now reads 1000 + 3000 +
    // 2001 = 6001. a registered again at 4000 and lasts until 9000.
    rig.nowMs += 2001;
    EXPECT_EQ(rig.dir.nodes("eu").size(), 1u);
    EXPECT_TRUE(rig.dir.rooms("eu").empty());
    EXPECT_TRUE(rig.dir.findUsers({"ann"}).empty());
    EXPECT_FALSE(rig.dir.locateRoom("1.0\neu", "duel"));
    EXPECT_TRUE(rig.dir.claimRoom("1.0\neu", "duel", "a").ours("a"));
    EXPECT_FALSE(rig.dir.publishRooms("b", {RoomOf("duel", 2)})) << "an expired node registers again first";
}

TEST(MemoryRoomDirectory, ClaimsAreExclusivePerLobbyAndReleasedOnlyByTheHolder) {
    DirectoryRig rig;
    rig.node("a", "eu");
    rig.node("b", "eu");
    EXPECT_TRUE(rig.dir.claimRoom("L", "x", "a").ours("a"));
    EXPECT_TRUE(rig.dir.claimRoom("L", "x", "a").ours("a")) << "claiming again is idempotent";
    auto taken = rig.dir.claimRoom("L", "x", "b");
    EXPECT_TRUE(taken.reached);
    EXPECT_EQ(taken.owner, "a");
    EXPECT_TRUE(rig.dir.claimRoom("other lobby", "x", "b").ours("b"));
    // b is not the holder, so this must change nothing; the next claim still names a.
    rig.dir.releaseRoom("L", "x", "b");
    EXPECT_EQ(rig.dir.claimRoom("L", "x", "b").owner, "a");
    rig.dir.releaseRoom("L", "x", "a");
    EXPECT_TRUE(rig.dir.claimRoom("L", "x", "b").ours("b"));
    EXPECT_FALSE(rig.dir.claimRoom("L", "y", "ghost").ours("ghost")) << "only a live node claims";
    // The clock has not moved, so it is the drop and not expiry that frees b's claim.
    rig.dir.dropNode("b");
    EXPECT_TRUE(rig.dir.claimRoom("L", "x", "a").ours("a"));
}

TEST(MemoryRoomDirectory, ConcurrentClaimsOfOneNameHaveOneWinner) {
    MemoryRoomDirectory dir;
    for (int i = 0; i < 8; ++i) dir.registerNode(NodeOf("n" + std::to_string(i), "eu"), 60000);
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k)
                if (dir.claimRoom("L", "room" + std::to_string(k), "n" + std::to_string(i))
                        .ours("n" + std::to_string(i)))
                    ++wins;
        });
    for (auto& t : threads) t.join();
    // Eight threads try the same 200 names, 1600 claims in all. A name granted twice would push
    // the count above 200, and one refused to everybody would leave it below.
    EXPECT_EQ(wins, 200);
}

TEST(MemoryRoomDirectory, ListsFilterByRegionAndRepublishingReplaces) {
    DirectoryRig rig;
    rig.node("a", "eu");
    rig.node("u", "us");
    rig.dir.publishRooms("a", {RoomOf("one", 1), RoomOf("two", 3)});
    rig.dir.publishRooms("u", {RoomOf("three", 1)});
    EXPECT_EQ(rig.dir.rooms("eu").size(), 2u);
    EXPECT_EQ(rig.dir.rooms("").size(), 3u);
    EXPECT_EQ(rig.dir.nodes("us").size(), 1u);
    // The new list stands in for the old one: "one" goes, and "two" changes from 3 players to 4.
    rig.dir.publishRooms("a", {RoomOf("two", 4)});
    ASSERT_EQ(rig.dir.rooms("eu").size(), 1u);
    EXPECT_EQ(rig.dir.rooms("eu")[0].players, 4u);
}

// A node's load figures come back older by the time since it registered them.
TEST(MemoryRoomDirectory, ANodesFiguresAgeFromTheirHeartbeat) {
    DirectoryRig rig;
    DirectoryNode a = NodeOf("a", "eu");
    a.ageMs = 120;
    rig.dir.registerNode(a, 5000);
    rig.nowMs += 300;
    ASSERT_EQ(rig.dir.nodes("eu").size(), 1u);
    // The node arrived with figures already 120 ms old and 300 ms have passed since: 420.
    EXPECT_EQ(rig.dir.nodes("eu")[0].ageMs, 420);
    rig.dir.registerNode(NodeOf("a", "eu"), 5000);
    EXPECT_EQ(rig.dir.nodes("eu")[0].ageMs, 0);
}

}  // namespace
