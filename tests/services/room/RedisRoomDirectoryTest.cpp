// The Redis directory against a private redis-server: the behaviour the in-process directory has,
// with real time-to-live, several connections racing, and a lost server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "services/room/RedisRoomDirectory.h"
#include "tests/support/RedisServerProcess.h"
#include "tests/support/Wait.h"

using namespace orva::room;
using orva::services::redis::RedisOptions;
using orva::test::RedisServerProcess;
using orva::test::WaitFor;

namespace {

// Runs RedisRoomDirectory against a redis-server that the fixture starts for each test, so entries
// expire by real time and the tests wait instead of moving a clock. Each call to directory()
// builds another directory object on that server, which lets a test race several of them or look
// from under a different key prefix. The log callback set in options() gathers their lines in
// logLines, and the lost-server test searches these. A node has to be registered before it can
// claim or publish, so the tests begin with registerNode.
DirectoryNode NodeOf(const std::string& id, const std::string& region) {
    DirectoryNode n;
    n.id = id;
    n.region = region;
    n.address = id + ":7000";
    return n;
}

DirectoryRoom RoomOf(const std::string& name, uint32_t players) {
    DirectoryRoom r;
    r.lobby = "1.0\neu";
    r.name = name;
    r.players = players;
    r.info["Name"] = orva::net::Value(name);
    return r;
}

// gtest builds a new fixture for each test, so server object and log lines are not shared between
// tests. The directories carry a log callback that points at this fixture and must not outlive it;
// the tests keep them as locals, which end first.
class RedisDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A machine with no redis-server skips these tests instead of failing them. GTEST_SKIP
        // returns from SetUp, so the server is not started, and gtest then leaves the test body
        // out.
        if (RedisServerProcess::Binary().empty()) GTEST_SKIP() << RedisServerProcess::MissingMessage();
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
    }
    RedisOptions options() {
        RedisOptions o;
        o.url = server.url();
        // The racing test uses several directories from different threads at once, so the shared
        // list is appended to under the lock.
        o.log = [this](orva::net::LogLevel, const std::string& line) {
            std::lock_guard lock(logMu);
            logLines.push_back(line);
        };
        return o;
    }
    std::unique_ptr<RedisRoomDirectory> directory(const std::string& prefix = "orva:dir:") {
        return std::make_unique<RedisRoomDirectory>(options(), prefix);
    }
    // Asks over a connection of its own and returns each key in the database, under whatever
    // prefix. KEYS walks the whole key space, which is acceptable only on a small private server
    // like this one.
    std::vector<std::string> keys() {
        auto r = directory()->client().command({"KEYS", "*"});
        std::vector<std::string> out;
        for (auto& e : r->elements) out.push_back(e.str);
        return out;
    }
    RedisServerProcess server;
    std::mutex logMu;
    std::vector<std::string> logLines;
};

TEST_F(RedisDirectoryTest, ANodeThatStopsHeartbeatingTakesItsRoomsPlayersAndClaimsAlong) {
    auto dir = directory();
    ASSERT_TRUE(dir->registerNode(NodeOf("a", "eu"), 60000));
    // b's 400 ms have to cover the checks up to the wait below, which need it alive; a's 60 s
    // outlast the test.
    ASSERT_TRUE(dir->registerNode(NodeOf("b", "eu"), 400));
    ASSERT_TRUE(dir->claimRoom("1.0\neu", "duel", "b").ours("b"));
    ASSERT_TRUE(dir->publishRooms("b", {RoomOf("duel", 2)}));
    ASSERT_TRUE(dir->publishPlayers("b", {{"ann", "1.0\neu", "", "duel"}}));
    ASSERT_EQ(dir->rooms("eu").size(), 1u);
    EXPECT_EQ(dir->rooms("eu")[0].nodeId, "b");
    EXPECT_EQ(dir->locateRoom("1.0\neu", "duel")->address, "b:7000");
    ASSERT_EQ(dir->findUsers({"ann", "bob"}).size(), 1u);
    EXPECT_EQ(dir->findUsers({"ann"})[0].nodeId, "b");
    EXPECT_EQ(dir->findUsers({"ann"})[0].roomName, "duel");

    // No one beats for b, so the wait ends when its registration expires; 10 s is the limit, not
    // the expected time.
    ASSERT_TRUE(WaitFor([&] { return dir->nodes("eu").size() == 1; }, [] {}, std::chrono::seconds(10)));
    EXPECT_EQ(dir->nodes("eu")[0].id, "a");
    EXPECT_TRUE(dir->rooms("eu").empty());
    EXPECT_TRUE(dir->findUsers({"ann"}).empty());
    EXPECT_FALSE(dir->locateRoom("1.0\neu", "duel"));
    EXPECT_FALSE(dir->publishRooms("b", {RoomOf("duel", 2)})) << "an expired node registers again first";
    // a can win this name only if b's claim went with b.
    EXPECT_TRUE(dir->claimRoom("1.0\neu", "duel", "a").ours("a"));
    // Nothing of b is left behind to grow the server's memory.
    for (const auto& k : keys()) EXPECT_EQ(k.find(":b"), std::string::npos) << k;
}

TEST_F(RedisDirectoryTest, ClaimsAreExclusivePerLobbyAndReleasedOnlyByTheHolder) {
    auto dir = directory();
    dir->registerNode(NodeOf("a", "eu"), 60000);
    dir->registerNode(NodeOf("b", "eu"), 60000);
    EXPECT_TRUE(dir->claimRoom("L", "x", "a").ours("a"));
    EXPECT_TRUE(dir->claimRoom("L", "x", "a").ours("a")) << "claiming again is idempotent";
    auto taken = dir->claimRoom("L", "x", "b");
    EXPECT_TRUE(taken.reached);
    EXPECT_EQ(taken.owner, "a");
    EXPECT_TRUE(dir->claimRoom("other lobby", "x", "b").ours("b"));
    // Lobby and name are kept apart: "L" + "1x" is not "L1" + "x".
    EXPECT_TRUE(dir->claimRoom("L1", "x", "b").ours("b"));
    // Lobby and name simply joined would give "L1x" for this claim and for the one above. With one
    // shared key, a would be told that b holds it.
    EXPECT_TRUE(dir->claimRoom("L", "1x", "a").ours("a"));
    // A release by a node that is not the holder is ignored, as the claim after it shows by still
    // naming a.
    dir->releaseRoom("L", "x", "b");
    EXPECT_EQ(dir->claimRoom("L", "x", "b").owner, "a");
    dir->releaseRoom("L", "x", "a");
    EXPECT_TRUE(dir->claimRoom("L", "x", "b").ours("b"));
    EXPECT_FALSE(dir->claimRoom("L", "y", "ghost").ours("ghost")) << "only a live node claims";
    // b's 60 s cannot have run out yet, so the claim a wins below was freed by the drop itself.
    dir->dropNode("b");
    EXPECT_TRUE(dir->nodes("").size() == 1);
    EXPECT_TRUE(dir->claimRoom("L", "x", "a").ours("a"));
}

TEST_F(RedisDirectoryTest, ConcurrentClaimsOfOneNameFromSeveralConnectionsHaveOneWinner) {
    std::vector<std::unique_ptr<RedisRoomDirectory>> dirs;
    for (int i = 0; i < 6; ++i) {
        dirs.push_back(directory());
        // With a directory object per racer, the claims meet only in the server, and no lock
        // inside one object can settle the winner. The nodes are registered before the threads
        // start because an unregistered node is refused.
        ASSERT_TRUE(dirs.back()->registerNode(NodeOf("n" + std::to_string(i), "eu"), 60000));
    }
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            const std::string id = "n" + std::to_string(i);
            for (int k = 0; k < 100; ++k)
                if (dirs[size_t(i)]->claimRoom("L", "room" + std::to_string(k), id).ours(id)) ++wins;
        });
    for (auto& t : threads) t.join();
    // Six racers make 600 attempts on 100 names, and each name must count once.
    EXPECT_EQ(wins, 100);
}

TEST_F(RedisDirectoryTest, ListsFilterByRegionAndRepublishingReplaces) {
    auto dir = directory();
    DirectoryNode a = NodeOf("a", "eu");
    a.players = 7;
    a.ageMs = 120;
    a.lobbies.push_back({"1.0\neu", 2, 7, 5, 2});
    dir->registerNode(a, 60000);
    dir->registerNode(NodeOf("u", "us"), 60000);
    DirectoryRoom secret = RoomOf("two", 3);
    secret.hasSecret = true;
    // The explicit length of 4 keeps the leading zero byte, which would otherwise end the string
    // at once. The CR and LF are also the line ending of the Redis protocol, so the value has to
    // be stored by length and come back byte for byte.
    secret.info["Blob"] = orva::net::Value(std::string("\0\xff\r\n", 4));
    dir->publishRooms("a", {RoomOf("one", 1), secret});
    dir->publishRooms("u", {RoomOf("three", 1)});
    EXPECT_EQ(dir->rooms("eu").size(), 2u);
    EXPECT_EQ(dir->rooms("").size(), 3u);
    ASSERT_EQ(dir->nodes("us").size(), 1u);
    EXPECT_TRUE(dir->rooms("asia").empty());
    auto eu = dir->nodes("eu");
    ASSERT_EQ(eu.size(), 1u);
    EXPECT_EQ(eu[0].players, 7u);
    ASSERT_EQ(eu[0].lobbies.size(), 1u);
    EXPECT_EQ(eu[0].lobbies[0].playersInRooms, 5u);
    // The figures age from their heartbeat, by the server's clock.
    EXPECT_GE(eu[0].ageMs, 120);
    // The node was sent with an age of 120, so 170 is reached once another 50 ms have passed on
    // the server.
    EXPECT_TRUE(WaitFor([&] { return dir->nodes("eu").at(0).ageMs >= 170; }));
    // The upper bound leaves 20 s for a slow machine, yet still catches an age worked out from
    // unrelated clocks.
    EXPECT_LT(dir->nodes("eu").at(0).ageMs, 120 + 20000);
    for (const auto& r : dir->rooms("eu"))
        if (r.name == "two") {
            EXPECT_TRUE(r.hasSecret);
            EXPECT_EQ(r.info.at("Blob"), secret.info.at("Blob"));
        }
    dir->publishRooms("a", {RoomOf("two", 4)});
    ASSERT_EQ(dir->rooms("eu").size(), 1u);
    EXPECT_EQ(dir->rooms("eu")[0].players, 4u);

    // A node that moves region leaves the old region's list.
    dir->registerNode(NodeOf("u", "asia"), 60000);
    EXPECT_TRUE(dir->nodes("us").empty());
    // "three" was published while u was in "us" and is not published again: a room is listed under
    // its node's present region.
    EXPECT_EQ(dir->rooms("asia").size(), 1u);

    // Players replace too, and another deployment's prefix sees none of this.
    dir->publishPlayers("a", {{"ann", "L", "", ""}, {"bob", "L", "", "two"}});
    // This list leaves ann out, and that alone removes her.
    dir->publishPlayers("a", {{"bob", "L", "", "two"}});
    EXPECT_TRUE(dir->findUsers({"ann"}).empty());
    EXPECT_EQ(dir->findUsers({"bob", "ann"}).size(), 1u);
    auto other = directory("other:");
    EXPECT_TRUE(other->nodes("").empty());
    EXPECT_TRUE(other->findUsers({"bob"}).empty());
}

TEST_F(RedisDirectoryTest, HeartbeatsKeepEverythingANodePublishedPastItsTimeToLive) {
    auto dir = directory();
    ASSERT_TRUE(dir->registerNode(NodeOf("a", "eu"), 300));
    ASSERT_TRUE(dir->claimRoom("L", "x", "a").ours("a"));
    ASSERT_TRUE(dir->publishRooms("a", {RoomOf("x", 1)}));
    ASSERT_TRUE(dir->publishPlayers("a", {{"ann", "L", "", "x"}}));
    // 1200 ms is four times the node's 300 ms, so without the beats below it would have expired
    // long before the checks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    auto lastBeat = std::chrono::steady_clock::now();
    WaitFor([&] { return std::chrono::steady_clock::now() >= until; },
            [&] {
                // The wait calls this step over and over; the guard spaces the beats at least 80
                // ms apart, which fits about three into one 300 ms life.
                if (std::chrono::steady_clock::now() - lastBeat < std::chrono::milliseconds(80)) return;
                lastBeat = std::chrono::steady_clock::now();
                dir->registerNode(NodeOf("a", "eu"), 300);
            });
    EXPECT_EQ(dir->rooms("eu").size(), 1u);
    EXPECT_EQ(dir->findUsers({"ann"}).size(), 1u);
    EXPECT_EQ(dir->claimRoom("L", "x", "b").owner, "a");
    EXPECT_TRUE(dir->locateRoom("L", "x"));
}

TEST_F(RedisDirectoryTest, ALostServerFailsEachCallPlainlyAndNodesComeBackWithTheirHeartbeat) {
    auto dir = directory();
    ASSERT_TRUE(dir->registerNode(NodeOf("a", "eu"), 60000));
    server.kill();
    EXPECT_FALSE(dir->registerNode(NodeOf("a", "eu"), 60000));
    // reached tells a server that gave no answer from a name that is taken, where reached is true
    // and owner names the holder.
    EXPECT_FALSE(dir->claimRoom("L", "x", "a").reached);
    EXPECT_FALSE(dir->publishRooms("a", {RoomOf("x", 1)}));
    // A failed query also yields an empty list, so an empty result alone does not prove that there
    // are no nodes.
    EXPECT_TRUE(dir->nodes("").empty());
    EXPECT_FALSE(dir->locateRoom("L", "x"));
    std::string why;
    ASSERT_TRUE(server.restart(&why)) << why;
    // The same directory object has to find the restarted server again by itself, so registration
    // is retried until one gets through; only then can the claim below succeed.
    ASSERT_TRUE(WaitFor([&] { return dir->registerNode(NodeOf("a", "eu"), 60000); }));
    EXPECT_TRUE(dir->claimRoom("L", "x", "a").ours("a"));
    // dir is still alive and may log, so the lines are read under the lock.
    std::lock_guard lock(logMu);
    bool reported = false;
    for (auto& l : logLines) reported = reported || l.find("directory: lost connection") != std::string::npos;
    EXPECT_TRUE(reported);
}

}  // namespace
