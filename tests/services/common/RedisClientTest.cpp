// The Redis client and subscriber against a private redis-server: commands, scripts, a password,
// pub/sub, and a server killed and started again.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "services/common/RedisClient.h"
#include "services/common/RedisSubscriber.h"
#include "tests/support/RedisServerProcess.h"
#include "tests/support/Wait.h"

using namespace orva::services::redis;
using orva::net::LogLevel;
using orva::test::RedisServerProcess;
using orva::test::WaitFor;

namespace {

// Runs the Redis client and subscriber against a redis-server process that the fixture starts
// before each test, then stops, kills or restarts that process to watch them recover. Every
// RedisOptions comes from the fixture's options(), which ties a client to the server's url and to
// the shared log. Tests judge the outcome by the replies, by the captured log text and by what the
// subscriber's callbacks put in an Inbox. Both collectors lock, since entries may be added while a
// test is reading.
struct LogLines {
    std::mutex mu;
    std::vector<std::string> lines;
    // The returned function keeps a plain pointer to this object, so the log must outlive whatever
    // logs through it. As a fixture member it outlives the clients and subscribers local to a test
    // body.
    orva::net::LogSink sink() {
        return [this](LogLevel, const std::string& text) {
            std::lock_guard lock(mu);
            lines.push_back(text);
        };
    }
    bool contains(const std::string& part) {
        std::lock_guard lock(mu);
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string all() {
        std::lock_guard lock(mu);
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }
    size_t count(const std::string& part) {
        std::lock_guard lock(mu);
        size_t n = 0;
        // Counts lines, not occurrences: a line that holds the text twice still adds one.
        for (auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

// GoogleTest builds a new fixture for each test, so log counts start from zero every time.
class RedisTest : public ::testing::Test {
  protected:
    void SetUp() override { startServer(""); }
    void startServer(const std::string& password) {
        std::string why;
        // A skip or a fatal failure during SetUp keeps GoogleTest from running the test body, so
        // tests need not check for the server themselves.
        if (RedisServerProcess::Binary().empty()) GTEST_SKIP() << RedisServerProcess::MissingMessage();
        ASSERT_TRUE(server.start(&why, password)) << why;
    }
    RedisOptions options(const std::string& password = "") {
        RedisOptions o;
        // Read at the time of the call, so call options() only after the server has been started.
        o.url = server.url();
        o.password = password;
        o.log = log.sink();
        return o;
    }
    RedisServerProcess server;
    LogLines log;
};

TEST(RedisUrl, ParsesHostPortDatabaseAndRefusesTheRest) {
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        int port, db;
    } cases[] = {
        {"redis://127.0.0.1:7000", true, "127.0.0.1", 7000, 0},
        {"redis://cache.local", true, "cache.local", 6379, 0},
        {"redis://h:1/3", true, "h", 1, 3},
        {"http://h:1", false, "", 0, 0},
        {"redis://:secret@h:1", false, "", 0, 0},
        {"redis://h:0", false, "", 0, 0},
        {"redis://h:70000", false, "", 0, 0},
        {"redis://h:12x", false, "", 0, 0},
        {"redis://:5", false, "", 0, 0},
        {"redis://h/x", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        std::string why;
        auto ep = ParseRedisUrl(c.url, &why);
        ASSERT_EQ(ep.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.url;
            // One refused url carries a password, and the reason must not repeat it.
            EXPECT_EQ(why.find("secret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(ep->host, c.host);
        EXPECT_EQ(ep->port, c.port);
        EXPECT_EQ(ep->db, c.db);
    }
}

TEST_F(RedisTest, CommandsAreBinarySafeAndRepliesKeepTheirType) {
    RedisClient client(options());
    ASSERT_TRUE(client.connect());
    // The explicit lengths keep the embedded zero bytes; built from the bare literal, the key
    // would end after "k". The value's ten bytes include the literal's own closing zero.
    const std::string key("k\0\r\n ey", 7), value("v\0al\r\nue\xff", 10);
    EXPECT_TRUE(client.command({"SET", key, value})->isOk());
    auto got = client.command({"GET", key});
    ASSERT_TRUE(got && got->isString());
    EXPECT_EQ(got->str, value);
    // A missing key is still a reply, of type nil; a command that could not be carried out gives
    // an empty optional instead.
    EXPECT_TRUE(client.command({"GET", "missing"})->isNil());
    // INCRBY treats the missing counter as 0, giving 41, and the INCR at the end of the test makes
    // it 42.
    EXPECT_EQ(client.command({"INCRBY", "n", "41"})->integer, 41);
    auto wrongType = client.command({"LPUSH", key, "x"});
    ASSERT_TRUE(wrongType);
    EXPECT_TRUE(wrongType->isError());
    EXPECT_NE(wrongType->str.find("WRONGTYPE"), std::string::npos);
    // An error answer leaves the connection usable.
    EXPECT_EQ(client.command({"INCR", "n"})->integer, 42);
}

TEST_F(RedisTest, PipelineAnswersInOrder) {
    RedisClient client(options());
    std::vector<RedisClient::Args> cmds;
    for (int i = 0; i < 50; ++i) cmds.push_back({"RPUSH", "list", std::to_string(i)});
    cmds.push_back({"LRANGE", "list", "0", "-1"});
    cmds.push_back({"HGET", "list", "f"});  // wrong type, answered in its place
    auto replies = client.pipeline(cmds);
    // The pipeline as a whole succeeds although its last command is refused; that error sits in
    // its own slot.
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), cmds.size());
    // RPUSH answers the new length of the list, so reply 0 is 1 and reply 49 is 50. LRANGE then
    // lands at index 50 and HGET at 51.
    for (int i = 0; i < 50; ++i) EXPECT_EQ((*replies)[size_t(i)].integer, i + 1);
    const auto& range = (*replies)[50];
    ASSERT_TRUE(range.isArray());
    ASSERT_EQ(range.elements.size(), 50u);
    EXPECT_EQ(range.elements[49].str, "49");
    EXPECT_TRUE((*replies)[51].isError());
}

TEST_F(RedisTest, ScriptRunsAtomicallyAndSurvivesAFlushedScriptCache) {
    RedisClient client(options());
    // Claims a key for an owner unless another holds it; answers the holder.
    const std::string claim =
        "if redis.call('SET', KEYS[1], ARGV[1], 'NX') then return ARGV[1] end return redis.call('GET', "
        "KEYS[1])";
    EXPECT_EQ(client.eval(claim, {"room:1"}, {"nodeA"})->str, "nodeA");
    // The key is already held, so SET with NX stores nothing and the script falls through to GET,
    // which names nodeA.
    EXPECT_EQ(client.eval(claim, {"room:1"}, {"nodeB"})->str, "nodeA");
    // A restarted server forgets its scripts; the client loads it again.
    ASSERT_TRUE(client.command({"SCRIPT", "FLUSH"})->isOk());
    // A fresh key is needed here: nodeB can only come back if the script really ran again and
    // claimed room:2.
    EXPECT_EQ(client.eval(claim, {"room:2"}, {"nodeB"})->str, "nodeB");
    auto bad = client.eval("return redis.call('NOPE')", {}, {});
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->isError());
}

TEST_F(RedisTest, PasswordIsSentAndNeverLogged) {
    // The fixture's server was started without a password, so a second, guarded one takes its
    // place. options() still supplies the shared log, but its url has to be replaced.
    server.stop();
    RedisServerProcess guarded;
    std::string why;
    ASSERT_TRUE(guarded.start(&why, "s3cret-pw")) << why;
    RedisOptions o = options("s3cret-pw");
    o.url = guarded.url();
    {
        RedisClient good(o);
        ASSERT_TRUE(good.connect());
        EXPECT_TRUE(good.command({"PING"}));
    }
    o.password = "wrong-pw";
    RedisClient bad(o);
    EXPECT_FALSE(bad.connect());
    EXPECT_FALSE(bad.command({"PING"}));
    o.password.clear();
    // Without a password the connection fails at once with the server's reason, rather than every
    // later command answering NOAUTH.
    RedisClient none(o);
    EXPECT_FALSE(none.connect());
    EXPECT_FALSE(none.command({"GET", "x"}));
    EXPECT_TRUE(log.contains("authentication refused"));
    EXPECT_TRUE(log.contains("refused (NOAUTH"));
    // Checked after all three clients have run, so it covers the accepted password as well as the
    // refused one.
    EXPECT_FALSE(log.contains("s3cret-pw"));
    EXPECT_FALSE(log.contains("wrong-pw"));
}

TEST_F(RedisTest, UnreachableServerIsLoggedOnceAndBacksOff) {
    server.stop();
    RedisOptions o = options();
    o.reconnectMin = std::chrono::milliseconds(200);
    RedisClient client(o);
    EXPECT_FALSE(client.connect());
    // With the connect above, that makes 101 failed calls in a row, and the log may hold just one
    // line about them.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(client.command({"PING"}));
    EXPECT_EQ(log.count("cannot reach 127.0.0.1:"), 1u);
}

TEST_F(RedisTest, KilledServerIsReportedAndTheClientReconnects) {
    RedisClient client(options());
    ASSERT_TRUE(client.command({"SET", "a", "1"}));
    server.kill();
    // This failing command comes before the checks on connected() and the log because it is what
    // makes the client notice the loss.
    EXPECT_FALSE(client.command({"GET", "a"}));
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(log.contains("lost connection to 127.0.0.1:"));
    std::string why;
    ASSERT_TRUE(server.restart(&why)) << why;
    // PING is repeated because the first tries after the restart may still fail.
    ASSERT_TRUE(WaitFor([&] { return client.command({"PING"}).has_value(); }));
    // Neither the first connection nor any failed try is counted, so the number is exact however
    // often PING was repeated.
    EXPECT_EQ(client.reconnects(), 1u);
    EXPECT_TRUE(log.contains("connected again"));
    EXPECT_TRUE(client.command({"GET", "a"})->isNil());  // nothing persisted
}

// Collects what the subscriber's callbacks report. The mutex guards got, while ups and downs are
// atomic because the state callback takes no lock. at() returns a copy, so nothing refers into the
// vector after the lock is released, and it throws for an index not yet filled.
struct Inbox {
    std::mutex mu;
    std::vector<PubSubMessage> got;
    std::atomic<int> ups{0}, downs{0};
    size_t size() {
        std::lock_guard lock(mu);
        return got.size();
    }
    PubSubMessage at(size_t i) {
        std::lock_guard lock(mu);
        return got.at(i);
    }
};

TEST_F(RedisTest, SubscriberDeliversChannelAndPatternMessages) {
    Inbox inbox;
    // Declared after inbox, so it is destroyed first and its callbacks cannot touch a dead inbox.
    RedisSubscriber sub(
        options(),
        [&](const PubSubMessage& m) {
            std::lock_guard lock(inbox.mu);
            inbox.got.push_back(m);
        },
        [&](bool up) { (up ? inbox.ups : inbox.downs)++; });
    sub.subscribe("chat:eu");
    sub.psubscribe("room:*");
    // Redis keeps no messages for late subscribers, so publishing before this point could lose
    // them.
    ASSERT_TRUE(sub.waitSubscribed(std::chrono::seconds(10)));
    RedisClient pub(options());
    const std::string payload("hi\0there\r\n", 10);
    // PUBLISH answers the number of receivers: 1 for the direct subscription, 1 through the room:*
    // pattern and 0 for a channel nobody follows.
    EXPECT_EQ(pub.command({"PUBLISH", "chat:eu", payload})->integer, 1);
    EXPECT_EQ(pub.command({"PUBLISH", "room:7", "r"})->integer, 1);
    EXPECT_EQ(pub.command({"PUBLISH", "other", "x"})->integer, 0);
    ASSERT_TRUE(WaitFor([&] { return inbox.size() >= 2; }));
    EXPECT_EQ(inbox.at(0).channel, "chat:eu");
    EXPECT_EQ(inbox.at(0).payload, payload);
    EXPECT_TRUE(inbox.at(0).pattern.empty());
    EXPECT_EQ(inbox.at(1).channel, "room:7");
    EXPECT_EQ(inbox.at(1).pattern, "room:*");

    sub.unsubscribe("chat:eu");
    ASSERT_TRUE(sub.waitSubscribed(std::chrono::seconds(10)));
    EXPECT_EQ(pub.command({"PUBLISH", "chat:eu", "gone"})->integer, 0);
    // Still one: dropping a channel must not cost a new connection.
    EXPECT_EQ(inbox.ups.load(), 1);
}

TEST_F(RedisTest, SubscriberResubscribesAfterTheServerRestarts) {
    Inbox inbox;
    RedisSubscriber sub(
        options(),
        [&](const PubSubMessage& m) {
            std::lock_guard lock(inbox.mu);
            inbox.got.push_back(m);
        },
        [&](bool up) { (up ? inbox.ups : inbox.downs)++; });
    sub.subscribe("chat:eu");
    ASSERT_TRUE(sub.waitSubscribed(std::chrono::seconds(10)));
    server.kill();
    // The loss must be seen before the next subscribe, or chat:us might still go out over the old
    // connection.
    ASSERT_TRUE(WaitFor([&] { return inbox.downs.load() >= 1; })) << log.all();
    sub.subscribe("chat:us");  // asked for while the server is away
    std::string why;
    ASSERT_TRUE(server.restart(&why)) << why;
    // The first connection made ups 1, so 2 means the subscriber came back; subscribed() is
    // awaited too, so that the publishes below find their receivers.
    ASSERT_TRUE(WaitFor([&] { return inbox.ups.load() >= 2 && sub.subscribed(); })) << log.all();
    RedisClient pub(options());
    // One receiver on each channel shows that the old subscription was restored and the one made
    // during the outage was added.
    EXPECT_EQ(pub.command({"PUBLISH", "chat:eu", "a"})->integer, 1);
    EXPECT_EQ(pub.command({"PUBLISH", "chat:us", "b"})->integer, 1);
    ASSERT_TRUE(WaitFor([&] { return inbox.size() == 2; }));
    EXPECT_TRUE(log.contains("subscriber: lost connection"));
}

}  // namespace
