// One behaviour for every room directory, run against the in-process one (on a clock the test moves)
// and the Redis one (a private redis-server, real time-to-live, several connections racing); then
// what only Redis has: key prefixes and a lost server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "services/room/MemoryRoomDirectory.h"
#include "services/room/RedisRoomDirectory.h"
#include "tests/support/RedisServerProcess.h"
#include "tests/support/Wait.h"

using namespace orva::room;
using orva::services::redis::RedisOptions;
using orva::test::RedisServerProcess;
using orva::test::WaitFor;

namespace {

// Holds one set of typed tests that gtest runs once per backend, through the RoomDirectory
// interface. A backend supplies the directory, a way to let time pass, a way to wait for an
// effect, and constants for lifetimes, racers and clock precision, so a test body need not know
// which one it has. MemoryBackend moves a number, while RedisBackend owns a server process and
// really waits. SetUp must have started the backend before a test asks for its directory. The
// tests at the end use RedisBackend alone, since they need several prefixes or a server to kill.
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

// The in-process directory: time passes when the test says, and every connection is the one object.
class MemoryBackend {
  public:
    // BackendName hands this to gtest as the last part of the suite's name.
    static constexpr const char* kName = "Memory";
    // Both nodes live 5 s; a beats again after 3 s, and b lapses 2 s later.
    static constexpr int64_t kBeatingTtlMs = 5000, kLapsingTtlMs = 5000, kBeatAfterMs = 3000,
                             kLapseAfterMs = 2001;
    static constexpr int kRacers = 8, kNamesRaced = 200;
    // Chooses at compile time whether the ageing test expects an exact age or a range.
    static constexpr bool kExactClock = true;

    // There is nothing to launch, so this cannot fail and leaves the string untouched; it exists
    // for the SetUp both backends share.
    bool start(std::string*) { return true; }
    RoomDirectory& dir() { return dir_; }
    // The index is ignored: racers get the same object, so the race tests the directory's own
    // handling of threads.
    RoomDirectory& connection(int) { return dir_; }
    void pass(int64_t ms) { nowMs_ += ms; }
    template <class F>
    bool eventually(F&& done) {
        // One look is enough. Time moves only through pass(), so waiting here could not change the
        // answer.
        return done();
    }
    // A lapsed node's entries go with its record: nothing else to look for.
    std::vector<std::string> keysNaming(const std::string&) { return {}; }

  private:
    // Declared before dir_, whose clock lambda reads it through this.
    int64_t nowMs_ = 1000;
    MemoryRoomDirectory dir_{[this] { return nowMs_; }};
};

// The Redis directory on a private server: real time passes, and each connection is a client of its own.
class RedisBackend {
  public:
    static constexpr const char* kName = "Redis";
    // a outlives the test; b's 400 ms run out while the test waits.
    static constexpr int64_t kBeatingTtlMs = 60000, kLapsingTtlMs = 400, kBeatAfterMs = 0, kLapseAfterMs = 0;
    static constexpr int kRacers = 6, kNamesRaced = 100;
    static constexpr bool kExactClock = false;  // the server's clock, read over a round trip

    // The server has to be up before open() asks for its URL. dir() dereferences main_, so it may
    // be called only after this has returned true.
    bool start(std::string* why) {
        if (!server.start(why)) return false;
        main_ = open();
        return true;
    }
    RoomDirectory& dir() { return *main_; }
    // Opens connections until index i exists: a first call with 2 opens 0, 1 and 2. Returned
    // references survive later growth because the vector holds pointers. There is no lock, so
    // calls belong on one thread.
    RoomDirectory& connection(int i) {
        while (static_cast<int>(connections_.size()) <= i) connections_.push_back(open());
        return *connections_[static_cast<size_t>(i)];
    }
    // Really waits, by the steady clock, so a change of the system time cannot shorten or stretch
    // it. With 0 the condition holds at the first look.
    void pass(int64_t ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        WaitFor([&] { return std::chrono::steady_clock::now() >= until; });
    }
    // Polls, because expiry on the server comes in its own time; false means that 10 s went by
    // without done() holding.
    template <class F>
    bool eventually(F&& done) {
        return WaitFor(
            done, [] {}, std::chrono::seconds(10));
    }
    // Matches ":" plus the id anywhere in a key, so "b" would also match a key containing ":bc".
    // Pick ids that do not begin another part of a key.
    std::vector<std::string> keysNaming(const std::string& node) {
        auto reply = open()->client().command({"KEYS", "*"});
        std::vector<std::string> out;
        // A query with no answer yields a non-empty list, so a test that expects no keys fails
        // instead of passing without evidence.
        if (!reply) return {"(KEYS was not answered)"};
        for (auto& e : reply->elements)
            if (e.str.find(":" + node) != std::string::npos) out.push_back(e.str);
        return out;
    }

    // The caller owns the result, which is not added to connections_. Its log callback points at
    // this backend, so it must be gone before the backend is.
    std::unique_ptr<RedisRoomDirectory> open(const std::string& prefix = "orva:dir:") {
        RedisOptions o;
        o.url = server.url();
        o.log = [this](orva::net::LogLevel, const std::string& line) {
            std::lock_guard lock(logMu);
            logLines.push_back(line);
        };
        return std::make_unique<RedisRoomDirectory>(o, prefix);
    }

    RedisServerProcess server;
    std::mutex logMu;
    std::vector<std::string> logLines;

  private:
    // Declared after the server and the log members, so the directories are destroyed first, while
    // what their callbacks use still exists.
    std::unique_ptr<RedisRoomDirectory> main_;
    std::vector<std::unique_ptr<RedisRoomDirectory>> connections_;
};

// The base class depends on the template parameter, which is why typed test bodies have to write
// this->backend.
template <class Backend>
class RoomDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Decided at compile time per backend, so a machine with no redis-server still runs the
        // in-process tests and skips only the Redis ones.
        if constexpr (std::is_same_v<Backend, RedisBackend>)
            if (RedisServerProcess::Binary().empty()) GTEST_SKIP() << RedisServerProcess::MissingMessage();
        std::string why;
        // A fatal failure here keeps gtest from running the test body, which would otherwise use a
        // backend that never started.
        ASSERT_TRUE(backend.start(&why)) << why;
    }
    Backend backend;
};

// Without this gtest numbers the suites by the type's index; with it they end in /Memory and
// /Redis.
struct BackendName {
    template <class Backend>
    static std::string GetName(int) {
        return Backend::kName;
    }
};
using Backends = ::testing::Types<MemoryBackend, RedisBackend>;
TYPED_TEST_SUITE(RoomDirectoryTest, Backends, BackendName);

TYPED_TEST(RoomDirectoryTest, ANodeThatStopsHeartbeatingTakesItsRoomsPlayersAndClaimsAlong) {
    using B = TypeParam;
    RoomDirectory& dir = this->backend.dir();
    ASSERT_TRUE(dir.registerNode(NodeOf("a", "eu"), B::kBeatingTtlMs));
    // In process b lasts from 1000 to 6000 on the test's clock. On Redis it has 400 ms of real
    // time, which must cover the checks before the wait.
    ASSERT_TRUE(dir.registerNode(NodeOf("b", "eu"), B::kLapsingTtlMs));
    ASSERT_TRUE(dir.claimRoom("1.0\neu", "duel", "b").ours("b"));
    ASSERT_TRUE(dir.publishRooms("b", {RoomOf("duel", 2)}));
    ASSERT_TRUE(dir.publishPlayers("b", {{"ann", "1.0\neu", "", "duel"}}));
    ASSERT_EQ(dir.rooms("eu").size(), 1u);
    EXPECT_EQ(dir.rooms("eu")[0].nodeId, "b");
    EXPECT_EQ(dir.locateRoom("1.0\neu", "duel")->address, "b:7000");
    ASSERT_EQ(dir.findUsers({"ann", "bob"}).size(), 1u);
    EXPECT_EQ(dir.findUsers({"ann"})[0].nodeId, "b");
    EXPECT_EQ(dir.findUsers({"ann"})[0].roomName, "duel");

    // a keeps beating, b does not
    this->backend.pass(B::kBeatAfterMs);
    // In process this happens at 4000 and carries a to 9000; the next step brings the clock to
    // 6001, just past b's end. On Redis both steps are 0 and the waiting is left to eventually().
    ASSERT_TRUE(dir.registerNode(NodeOf("a", "eu"), B::kBeatingTtlMs));
    this->backend.pass(B::kLapseAfterMs);
    ASSERT_TRUE(this->backend.eventually([&] { return dir.nodes("eu").size() == 1; }));
    EXPECT_EQ(dir.nodes("eu")[0].id, "a");
    EXPECT_TRUE(dir.rooms("eu").empty());
    EXPECT_TRUE(dir.findUsers({"ann"}).empty());
    EXPECT_FALSE(dir.locateRoom("1.0\neu", "duel"));
    EXPECT_FALSE(dir.publishRooms("b", {RoomOf("duel", 2)})) << "an expired node registers again first";
    EXPECT_TRUE(dir.claimRoom("1.0\neu", "duel", "a").ours("a"));
    // Nothing of b is left behind to grow the server's memory. Its sets expire with its record, but
    // each was given the record's remaining time when it was written, so may outlive it by a moment.
    EXPECT_TRUE(this->backend.eventually([&] { return this->backend.keysNaming("b").empty(); }));
    // Adds nothing when the check above passed; otherwise it names each leftover key in the
    // failure output.
    for (const auto& k : this->backend.keysNaming("b")) ADD_FAILURE() << k;
}

TYPED_TEST(RoomDirectoryTest, ClaimsAreExclusivePerLobbyAndReleasedOnlyByTheHolder) {
    RoomDirectory& dir = this->backend.dir();
    dir.registerNode(NodeOf("a", "eu"), 60000);
    dir.registerNode(NodeOf("b", "eu"), 60000);
    EXPECT_TRUE(dir.claimRoom("L", "x", "a").ours("a"));
    EXPECT_TRUE(dir.claimRoom("L", "x", "a").ours("a")) << "claiming again is idempotent";
    auto taken = dir.claimRoom("L", "x", "b");
    EXPECT_TRUE(taken.reached);
    EXPECT_EQ(taken.owner, "a");
    EXPECT_TRUE(dir.claimRoom("other lobby", "x", "b").ours("b"));
    // Lobby and name are kept apart: "L" + "1x" is not "L1" + "x".
    EXPECT_TRUE(dir.claimRoom("L1", "x", "b").ours("b"));
    // Joined without a separator, this pair and the one above would both read "L1x", and a would
    // find b as the owner.
    EXPECT_TRUE(dir.claimRoom("L", "1x", "a").ours("a"));
    dir.releaseRoom("L", "x", "b");
    // b's release did not count, since a is the holder.
    EXPECT_EQ(dir.claimRoom("L", "x", "b").owner, "a");
    dir.releaseRoom("L", "x", "a");
    EXPECT_TRUE(dir.claimRoom("L", "x", "b").ours("b"));
    EXPECT_FALSE(dir.claimRoom("L", "y", "ghost").ours("ghost")) << "only a live node claims";
    dir.dropNode("b");
    EXPECT_EQ(dir.nodes("").size(), 1u);
    // b held this name with most of its 60 s left, so a wins it only because dropNode frees claims
    // at once.
    EXPECT_TRUE(dir.claimRoom("L", "x", "a").ours("a"));
}

// Racers on connections of their own (one shared object in process) claim the same names at once.
TYPED_TEST(RoomDirectoryTest, ConcurrentClaimsOfOneNameHaveOneWinner) {
    using B = TypeParam;
    // Registers every racer before the first thread starts, since an unregistered node is refused.
    // It also opens the Redis connections here, on one thread.
    for (int i = 0; i < B::kRacers; ++i)
        ASSERT_TRUE(this->backend.connection(i).registerNode(NodeOf("n" + std::to_string(i), "eu"), 60000));
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < B::kRacers; ++i)
        threads.emplace_back([&wins, i, dir = &this->backend.connection(i)] {
            // dir was looked up on the main thread when the lambda was made, because connection()
            // may grow its list and takes no lock.
            const std::string id = "n" + std::to_string(i);
            for (int k = 0; k < B::kNamesRaced; ++k)
                if (dir->claimRoom("L", "room" + std::to_string(k), id).ours(id)) ++wins;
        });
    for (auto& t : threads) t.join();
    // In process 1600 attempts must give 200 wins, on Redis 600 must give 100: one for each name,
    // neither two nor none.
    EXPECT_EQ(wins, B::kNamesRaced);
}

TYPED_TEST(RoomDirectoryTest, ListsFilterByRegionAndRepublishingReplaces) {
    RoomDirectory& dir = this->backend.dir();
    DirectoryNode a = NodeOf("a", "eu");
    a.players = 7;
    // The fourth figure, 5, is the one read back below as playersInRooms.
    a.lobbies.push_back({"1.0\neu", 2, 7, 5, 2});
    dir.registerNode(a, 60000);
    dir.registerNode(NodeOf("u", "us"), 60000);
    DirectoryRoom secret = RoomOf("two", 3);
    secret.hasSecret = true;
    // The length is given because the value starts with a zero byte. Zero, 0xff, CR and LF must
    // all come back unchanged, whatever form the backend stores them in.
    secret.info["Blob"] = orva::net::Value(std::string("\0\xff\r\n", 4));
    dir.publishRooms("a", {RoomOf("one", 1), secret});
    dir.publishRooms("u", {RoomOf("three", 1)});
    EXPECT_EQ(dir.rooms("eu").size(), 2u);
    EXPECT_EQ(dir.rooms("").size(), 3u);
    ASSERT_EQ(dir.nodes("us").size(), 1u);
    EXPECT_TRUE(dir.rooms("asia").empty());
    auto eu = dir.nodes("eu");
    ASSERT_EQ(eu.size(), 1u);
    EXPECT_EQ(eu[0].players, 7u);
    ASSERT_EQ(eu[0].lobbies.size(), 1u);
    EXPECT_EQ(eu[0].lobbies[0].playersInRooms, 5u);
    for (const auto& r : dir.rooms("eu"))
        if (r.name == "two") {
            EXPECT_TRUE(r.hasSecret);
            EXPECT_EQ(r.info.at("Blob"), secret.info.at("Blob"));
        }
    dir.publishRooms("a", {RoomOf("two", 4)});
    ASSERT_EQ(dir.rooms("eu").size(), 1u);
    EXPECT_EQ(dir.rooms("eu")[0].players, 4u);

    // A node that moves region leaves the old region's list.
    dir.registerNode(NodeOf("u", "asia"), 60000);
    EXPECT_TRUE(dir.nodes("us").empty());
    // u's room was published under "us" and is found here without being published again, because
    // it follows its node's region.
    EXPECT_EQ(dir.rooms("asia").size(), 1u);

    // Players replace too.
    dir.publishPlayers("a", {{"ann", "L", "", ""}, {"bob", "L", "", "two"}});
    dir.publishPlayers("a", {{"bob", "L", "", "two"}});
    EXPECT_TRUE(dir.findUsers({"ann"}).empty());
    EXPECT_EQ(dir.findUsers({"bob", "ann"}).size(), 1u);
}

TYPED_TEST(RoomDirectoryTest, HeartbeatsKeepEverythingANodePublishedPastItsTimeToLive) {
    RoomDirectory& dir = this->backend.dir();
    ASSERT_TRUE(dir.registerNode(NodeOf("a", "eu"), 300));
    ASSERT_TRUE(dir.claimRoom("L", "x", "a").ours("a"));
    ASSERT_TRUE(dir.publishRooms("a", {RoomOf("x", 1)}));
    ASSERT_TRUE(dir.publishPlayers("a", {{"ann", "L", "", "x"}}));
    // A beat every 80 ms for four times the time-to-live.
    for (int64_t t = 0; t < 1200; t += 80) {
        // Fifteen rounds of 80 ms make 1200 ms. Each beat arrives with about 220 of the 300 ms
        // still left, so the node does not lapse in between.
        this->backend.pass(80);
        dir.registerNode(NodeOf("a", "eu"), 300);
    }
    EXPECT_EQ(dir.rooms("eu").size(), 1u);
    EXPECT_EQ(dir.findUsers({"ann"}).size(), 1u);
    // b is not registered in this test, yet the answer still names a as the holder.
    EXPECT_EQ(dir.claimRoom("L", "x", "b").owner, "a");
    EXPECT_TRUE(dir.locateRoom("L", "x"));
}

// A node's load figures come back older by the time since it registered them.
TYPED_TEST(RoomDirectoryTest, ANodesFiguresAgeFromTheirHeartbeat) {
    using B = TypeParam;
    RoomDirectory& dir = this->backend.dir();
    DirectoryNode a = NodeOf("a", "eu");
    a.ageMs = 120;
    ASSERT_TRUE(dir.registerNode(a, 60000));
    ASSERT_EQ(dir.nodes("eu").size(), 1u);
    // Not an equality, since on Redis some real time has already passed since the registration.
    EXPECT_GE(dir.nodes("eu")[0].ageMs, 120);
    this->backend.pass(300);
    ASSERT_EQ(dir.nodes("eu").size(), 1u);
    // Read once, so both bounds below judge the same value.
    const int64_t aged = dir.nodes("eu")[0].ageMs;
    if constexpr (B::kExactClock) {
        // 120 ms on arrival plus the 300 just passed.
        EXPECT_EQ(aged, 420);
        dir.registerNode(NodeOf("a", "eu"), 60000);
        EXPECT_EQ(dir.nodes("eu")[0].ageMs, 0);
    } else {
        // Real time gives about 420 here. The range is wide to allow for a slow machine and still
        // shows that the age grew from 120.
        EXPECT_GE(aged, 170);
        EXPECT_LT(aged, 120 + 20000);
    }
}

using RedisDirectoryTest = RoomDirectoryTest<RedisBackend>;

TEST_F(RedisDirectoryTest, AnotherDeploymentsPrefixSeesNoneOfIt) {
    auto dir = backend.open();
    dir->registerNode(NodeOf("a", "eu"), 60000);
    dir->publishPlayers("a", {{"bob", "L", "", "two"}});
    ASSERT_EQ(dir->findUsers({"bob"}).size(), 1u);
    // The same server under a different prefix, so only the key names keep the two apart.
    auto other = backend.open("other:");
    EXPECT_TRUE(other->nodes("").empty());
    EXPECT_TRUE(other->findUsers({"bob"}).empty());
}

TEST_F(RedisDirectoryTest, ALostServerFailsEachCallPlainlyAndNodesComeBackWithTheirHeartbeat) {
    auto dir = backend.open();
    ASSERT_TRUE(dir->registerNode(NodeOf("a", "eu"), 60000));
    backend.server.kill();
    EXPECT_FALSE(dir->registerNode(NodeOf("a", "eu"), 60000));
    // reached is false when no answer came, unlike a name held by another node, where it is true.
    EXPECT_FALSE(dir->claimRoom("L", "x", "a").reached);
    EXPECT_FALSE(dir->publishRooms("a", {RoomOf("x", 1)}));
    // Queries report a lost server as an empty result, the same as a directory with nobody in it.
    EXPECT_TRUE(dir->nodes("").empty());
    EXPECT_FALSE(dir->locateRoom("L", "x"));
    std::string why;
    ASSERT_TRUE(backend.server.restart(&why)) << why;
    // Retried through the same object, which has to reconnect by itself. The claim after it needs
    // the node registered again.
    ASSERT_TRUE(WaitFor([&] { return dir->registerNode(NodeOf("a", "eu"), 60000); }));
    EXPECT_TRUE(dir->claimRoom("L", "x", "a").ours("a"));
    // dir is still alive and may log from its callback, so the lock is held while the lines are
    // searched.
    std::lock_guard lock(backend.logMu);
    bool reported = false;
    for (auto& l : backend.logLines)
        reported = reported || l.find("directory: lost connection") != std::string::npos;
    EXPECT_TRUE(reported);
}

}  // namespace
