// Two chat nodes in one process sharing a private redis-server and PostgreSQL, as in a cluster.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "net/ValueCodec.h"
#include "services/chat/ChatServer.h"
#include "services/chat/PostgresChatHistoryStore.h"
#include "services/common/RedisClient.h"
#include "tests/services/chat/PostgresUrl.h"
#include "tests/services/chat/RawChatClient.h"
#include "tests/support/PostgresServerProcess.h"
#include "tests/support/RedisServerProcess.h"
#include "tests/support/Wait.h"

using namespace orva::services::chat;
using orva::testing::RawChatClient;
using namespace orva::net;
using namespace orva::net::chat;

namespace {

// Runs whole chat servers inside the test process and drives them with raw clients, so that what
// crosses between nodes goes through a real Redis and, in most tests, a real PostgreSQL. A Node
// wraps one server, collects its log lines under a mutex and hands out signed-in clients. The
// Cluster fixture starts two nodes on the same Redis and database. Receive and History turn chat
// frames into Seen values, so tests compare sender, text and id at once, which shows losses,
// duplicates and wrong order.
struct Node {
    Node(const std::string& redisUrl, const std::string& db, const std::string& id,
         const std::string& redisPassword = "", bool joins = true) {
        ChatServerConfig c;
        c.databasePath = orva::testing::PostgresUrl(db);
        c.redisUrl = redisUrl;
        c.redisPassword = redisPassword;
        c.nodeId = id;
        c.service.appIds = {"test-app"};
        // Captures this, so the Node has to stay where it was built for as long as the server
        // runs. The lock is needed because the tests read the lines while the server may still be
        // logging.
        c.service.log = [this](ChatLogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
        server = std::make_unique<ChatServer>(std::move(c));
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        // Redis pub/sub keeps nothing for late subscribers, so a test that published before this
        // point could lose its first message. Nodes meant to be refused by Redis pass joins =
        // false, or they would fail here.
        if (joins) {
            EXPECT_TRUE(orva::test::WaitFor([&] { return server->BusSubscribed(); })) << id << " never subscribed";
        }
    }
    // Returns a client that is signed in and, if channels are given, has joined them. The checks
    // are EXPECT because ASSERT needs a function that returns void.
    std::unique_ptr<RawChatClient> Client(const std::string& user, std::vector<std::string> channels = {}) {
        auto c = std::make_unique<RawChatClient>(server->Port());
        EXPECT_TRUE(c->Login(user)) << user;
        if (!channels.empty()) {
            EXPECT_TRUE(c->Join(channels));
        }
        return c;
    }
    // Counts the lines that contain the text, not how often it occurs within a line.
    size_t Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // The mutex and the lines are declared before the server and so destroyed after it; the log
    // callback can use them until the server is gone.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::unique_ptr<ChatServer> server;
};

struct Cluster : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (orva::test::RedisServerProcess::Binary().empty())
            GTEST_SKIP() << orva::test::RedisServerProcess::MissingMessage();
        auto db = orva::test::FreshPostgresDatabase(&why);
        if (!db) GTEST_SKIP() << "no PostgreSQL to test with: " << why;
        ASSERT_TRUE(redis.start(&why)) << why;
        dbConnection = *db;
        a = std::make_unique<Node>(redis.url(), *db, "node-a");
        b = std::make_unique<Node>(redis.url(), *db, "node-b");
    }
    // Declared before the nodes, so both nodes are destroyed while Redis still exists.
    orva::test::RedisServerProcess redis;
    std::string dbConnection;
    std::unique_ptr<Node> a, b;
};

struct Seen {
    std::string sender, text;
    int64_t id;
    bool operator==(const Seen&) const = default;
};
// Lets a failed comparison print "alice:a1#1" in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.sender << ":" << s.text << "#" << s.id;
}

// Channel messages until `count` arrived, then whatever follows shortly, so a duplicate still shows.
std::vector<Seen> Receive(RawChatClient& c, size_t count) {
    std::vector<Seen> out;
    // One frame can carry several messages as three parallel arrays, where index i in each belongs
    // to the same message. Other kinds of frame are passed over.
    auto take = [&](const ChatFrame& f) {
        if (f.op != ChatOp::Messages) return;
        auto& senders = *FieldArray(f.body, "senders");
        auto& messages = *FieldArray(f.body, "messages");
        auto& ids = *FieldArray(f.body, "ids");
        for (size_t i = 0; i < messages.size(); ++i)
            out.push_back({senders[i].asString(), messages[i].asString(), ids[i].asLong()});
    };
    while (out.size() < count) {
        auto f = c.Next();
        // No further frame ends the wait; the short result then fails the caller's comparison.
        if (!f) break;
        take(*f);
    }
    // With a count of 0 this is all that runs, which is how the tests show that a client received
    // nothing.
    for (auto& f : c.Drain(300)) take(f);
    return out;
}

// Reads the history by subscribing, so the client is a member of the channel afterwards. It asks
// for up to 100 messages and gives an empty list when no result arrives.
std::vector<Seen> History(RawChatClient& c, const std::string& channel) {
    c.Send(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value(channel)})}, {"history", Value(int32_t(100))}});
    auto r = c.Expect(ChatOp::SubscribeResult);
    std::vector<Seen> out;
    if (!r) return out;
    auto& entry = FieldArray(r->body, "results")->at(0).get<ValueTable>();
    auto& senders = *FieldArray(entry, "senders");
    auto& messages = *FieldArray(entry, "messages");
    auto& ids = *FieldArray(entry, "ids");
    for (size_t i = 0; i < messages.size(); ++i)
        out.push_back({senders[i].asString(), messages[i].asString(), ids[i].asLong()});
    return out;
}

}  // namespace

TEST_F(Cluster, AMessageOnOneNodeReachesTheOtherOnceAndTheHistoryHoldsEachOnceInOrder) {
    auto alice = a->Client("alice", {"Lobby"});
    auto bob = b->Client("bob", {"Lobby"});
    auto elsewhere = b->Client("erin", {"Other"});
    alice->Publish("Lobby", Value("a1"));
    // The ids below run 1, 2, 3, 4 although the posts alternate between nodes, so the numbering is
    // shared by the cluster and not kept per node.
    ASSERT_EQ(Receive(*bob, 1), (std::vector<Seen>{{"alice", "a1", 1}}));
    bob->Publish("Lobby", Value("b1"));
    // Senders get their own messages back too, so alice sees a1 as well as b1. Each Receive goes
    // on where the last one on that client stopped, which is why bob's next one starts with his
    // own b1.
    ASSERT_EQ(Receive(*alice, 2), (std::vector<Seen>{{"alice", "a1", 1}, {"bob", "b1", 2}}));
    alice->Publish("Lobby", Value("a2"));
    alice->Publish("Lobby", Value("a3"));
    EXPECT_EQ(Receive(*bob, 3), (std::vector<Seen>{{"bob", "b1", 2}, {"alice", "a2", 3}, {"alice", "a3", 4}}));
    EXPECT_TRUE(Receive(*elsewhere, 0).empty());

    // A subscriber joining later on B, where the channel is already open, and on a node with nobody
    // in it yet, reads the same history.
    std::vector<Seen> all{{"alice", "a1", 1}, {"bob", "b1", 2}, {"alice", "a2", 3}, {"alice", "a3", 4}};
    auto carol = b->Client("carol");
    EXPECT_EQ(History(*carol, "Lobby"), all);
    bob.reset();
    carol.reset();
    // Closing a client is noticed by the server only later. Once bob and carol are gone, nobody on
    // B is in Lobby, and dave is the first to open it there.
    ASSERT_TRUE(orva::test::WaitFor([&] { return b->Logged("user left: carol") == 1; }));
    auto dave = b->Client("dave");
    EXPECT_EQ(History(*dave, "Lobby"), all);
}

// Both nodes number one channel's messages at the same time: no id is given twice, each sender's
// messages keep their order, and the history stores each under the id it was delivered with.
TEST_F(Cluster, NodesPostingToOneChannelAtOnceNeverShareAnId) {
    auto alice = a->Client("alice", {"Lobby"});
    auto bob = b->Client("bob", {"Lobby"});
    constexpr int kEach = 20;  // within the default burst
    for (int i = 0; i < kEach; ++i) {
        alice->Publish("Lobby", Value("a" + std::to_string(i)));
        bob->Publish("Lobby", Value("b" + std::to_string(i)));
    }
    // Either client should see all 40 messages, its own 20 and the other's 20.
    auto seenA = Receive(*alice, 2 * kEach), seenB = Receive(*bob, 2 * kEach);
    ASSERT_EQ(seenA.size(), size_t(2 * kEach));
    ASSERT_EQ(seenB.size(), size_t(2 * kEach));
    std::map<int64_t, Seen> byId;
    for (auto& s : seenA) EXPECT_TRUE(byId.emplace(s.id, s).second) << "id given twice: " << s;
    // An id that A's client never saw makes operator[] add an empty entry, which differs from s
    // and so fails here.
    for (auto& s : seenB) EXPECT_EQ(byId[s.id], s);
    for (const char* sender : {"alice", "bob"}) {
        int next = 0;
        // The map walks the ids upwards, so each sender's numbers must come out as 0, 1, 2 and so
        // on; substr(1) turns "a7" into "7".
        for (auto& [id, s] : byId) {
            if (s.sender != sender) continue;
            EXPECT_EQ(s.text.substr(1), std::to_string(next++)) << s;
        }
    }
    // Zero means that no message was stored under another id than the one it was delivered with.
    for (auto* node : {a.get(), b.get()}) EXPECT_EQ(node->server->HistoryStats().renumbered, 0u);
    alice.reset();
    bob.reset();
    a->server->Stop();
    b->server->Stop();
    // Opened only after both nodes have stopped, so the store is read when neither can write to it
    // any more.
    PostgresChatHistoryStore store(orva::testing::PostgresUrl(dbConnection));
    std::string error;
    ASSERT_TRUE(store.Open(&error)) << error;
    std::vector<StoredChatMessage> stored;
    int64_t last = 0;
    ASSERT_TRUE(store.LoadRecent("test-app", "Lobby", 100, stored, last, &error)) << error;
    ASSERT_EQ(stored.size(), byId.size());
    for (auto& m : stored) EXPECT_EQ((Seen{m.sender, m.message.asString(), m.id}), byId[m.id]);
}

TEST_F(Cluster, PrivateMessagesStatusAndTakeOverCrossNodes) {
    auto alice = a->Client("alice");
    auto bob = b->Client("bob");
    alice->Send(ChatOp::SendPrivate, {{"target", Value("bob")}, {"message", Value("psst")}});
    // A private message goes to its target and back to its sender, so both clients expect the same
    // frame.
    for (auto* c : {alice.get(), bob.get()}) {
        auto f = c->Expect(ChatOp::Private);
        ASSERT_TRUE(f);
        EXPECT_EQ(*FieldString(f->body, "sender"), "alice");
        EXPECT_EQ(*FieldString(f->body, "target"), "bob");
        EXPECT_EQ(Field(f->body, "message")->asString(), "psst");
    }
    EXPECT_TRUE(bob->Drain(200).empty()) << "delivered twice";

    // A private peer on the other node hears a status change.
    bob->Send(ChatOp::SetStatus, {{"status", Value(int32_t(3))}, {"message", Value("brb")}});
    auto status = alice->Expect(ChatOp::StatusUpdate);
    ASSERT_TRUE(status);
    EXPECT_EQ(*FieldString(status->body, "user"), "bob");
    EXPECT_EQ(Field(status->body, "status")->asInt(), 3);

    // Nobody by that name anywhere.
    alice->Send(ChatOp::SendPrivate, {{"target", Value("nobody")}, {"message", Value("hello?")}});
    auto error = alice->Expect(ChatOp::Error);
    ASSERT_TRUE(error);
    // Starts at 0 so that a frame without a code fails the comparison.
    int32_t code = 0;
    FieldInt(error->body, "code", code);
    EXPECT_EQ(code, int32_t(ChatErrorCode::UserOffline));

    // Bob signing in on A takes over his connection on B; a message to him then reaches A.
    auto bobAgain = a->Client("bob");
    // Waiting for the old connection to close makes sure B knows of the move before carol, who is
    // on B, writes to bob.
    EXPECT_TRUE(bob->WaitClosed());
    auto carol = b->Client("carol");
    carol->Send(ChatOp::SendPrivate, {{"target", Value("bob")}, {"message", Value("found you")}});
    auto moved = bobAgain->Expect(ChatOp::Private);
    ASSERT_TRUE(moved);
    EXPECT_EQ(Field(moved->body, "message")->asString(), "found you");
}

TEST_F(Cluster, PrivateMessagesToUnknownUsersCostTheSenderTokens) {
    // Each look-up of a user on the other nodes is a Redis round trip, so a flood of them is rate
    // limited like messages.
    auto mallory = a->Client("mallory");
    constexpr int kSent = 60;
    for (int i = 0; i < kSent; ++i)
        mallory->Send(ChatOp::SendPrivate, {{"target", Value("ghost" + std::to_string(i))}, {"message", Value("x")}});
    int offline = 0, limited = 0;
    // Each of the 60 messages should be answered by exactly one error of either kind. An error
    // with another code is not counted, so the loop then runs until no frame comes and the sum
    // falls short.
    while (offline + limited < kSent) {
        auto f = mallory->Expect(ChatOp::Error);
        if (!f) break;
        int32_t code = 0;
        FieldInt(f->body, "code", code);
        offline += code == int32_t(ChatErrorCode::UserOffline);
        limited += code == int32_t(ChatErrorCode::RateLimited);
    }
    EXPECT_EQ(offline + limited, kSent);
    // At least 35 of the 60 are therefore refused by the limit without a look-up.
    EXPECT_LE(offline, 25);  // the burst, and what refills while the flood arrives
    // The flood is answered with errors and does not cost the sender the connection.
    EXPECT_TRUE(mallory->Alive());
}

TEST_F(Cluster, ANodeThatLosesRedisServesItsOwnClientsAndJoinsAgainWhenItIsBack) {
    auto alice = a->Client("alice", {"Lobby"});
    auto dave = a->Client("dave", {"Lobby"});
    auto bob = b->Client("bob", {"Lobby"});
    redis.kill();
    alice->Publish("Lobby", Value("alone"));
    // Both clients are on A, so delivery and numbering have to work there without the bus.
    EXPECT_EQ(Receive(*dave, 1), (std::vector<Seen>{{"alice", "alone", 1}}));
    ASSERT_TRUE(orva::test::WaitFor([&] { return a->Logged("lost redis") >= 1; }));
    EXPECT_TRUE(dave->Alive());

    std::string why;
    ASSERT_TRUE(redis.restart(&why)) << why;
    auto bothSubscribed = [&] { return a->server->BusSubscribed() && b->server->BusSubscribed(); };
    ASSERT_TRUE(orva::test::WaitFor(bothSubscribed, [] {}, std::chrono::seconds(30)));
    // BusSubscribed alone could still be true from before the loss, so A's own log line is awaited
    // as well.
    ASSERT_TRUE(orva::test::WaitFor([&] { return a->Logged("redis back") >= 1; }, [] {}, std::chrono::seconds(30)));
    // Each node finds out on its own that its connection went stale, so B may need a try or two;
    // pub/sub keeps nothing for a node that was away.
    bool together = false;
    for (int attempt = 0; attempt < 20 && !together; ++attempt) {
        bob->Publish("Lobby", Value("together"));
        // Alice has not yet read her own "alone", which may turn up first; text and sender are
        // both checked so that only bob's message counts.
        for (auto& m : Receive(*alice, 1)) together |= m.text == "together" && m.sender == "bob";
    }
    EXPECT_TRUE(together);
}

TEST_F(Cluster, AMalformedEventIsLoggedAndDroppedAndTheNodeServesOn) {
    auto alice = a->Client("alice", {"Lobby"});
    auto bob = b->Client("bob", {"Lobby"});
    orva::services::redis::RedisOptions options;
    options.url = redis.url();
    orva::services::redis::RedisClient raw(options);
    ASSERT_TRUE(raw.connect());
    auto event = [](ValueTable t) {
        auto bytes = EncodeValue(Value(std::move(t)));
        return std::string(bytes.begin(), bytes.end());
    };
    // A complete event as a node would send it. Each call of with() copies it and replaces one
    // field, so that field alone is the reason for the drop.
    ValueTable good{{"node", Value("intruder")}, {"kind", Value("msg")},     {"app", Value("test-app")},
                    {"channel", Value("Lobby")}, {"sender", Value("mallory")}, {"message", Value("x")},
                    {"id", Value(int64_t(99))}};
    auto with = [&](const char* key, Value v) {
        ValueTable t = good;
        t[key] = std::move(v);
        return event(std::move(t));
    };
    // In order: bytes that do not decode, missing fields, a channel name of 1000 characters, a
    // colon in the sender, a message of 20000 characters, an id that is text, an unknown kind, and
    // a payload of 100 KiB.
    std::vector<std::string> bad = {
        "\xff\xfe not a value",
        event({{"node", Value("intruder")}, {"kind", Value("msg")}}),
        with("channel", Value(std::string(1000, 'c'))),
        with("sender", Value("mal:lory")),
        with("message", Value(std::string(20000, 'm'))),
        with("id", Value("ninety-nine")),
        with("kind", Value("rm -rf")),
        std::string(100 * 1024, 'x'),
    };
    for (auto& payload : bad) ASSERT_TRUE(raw.command({"PUBLISH", "orva:chat", payload}));
    // Both nodes listen on the same Redis channel, so each must log all eight drops, no more and
    // no fewer.
    ASSERT_TRUE(orva::test::WaitFor([&] {
        return a->Logged("dropped an event from the chat bus") == bad.size() &&
               b->Logged("dropped an event from the chat bus") == bad.size();
    })) << a->Logged("dropped an event from the chat bus");
    bob->Publish("Lobby", Value("still here"));
    // The id is 1, so the forged events with id 99 neither reached the clients nor moved the
    // channel's numbering.
    EXPECT_EQ(Receive(*alice, 1), (std::vector<Seen>{{"bob", "still here", 1}}));
}

TEST(ChatClusterPassword, NodesWithTheRightPasswordShareChannelsAndAWrongOneIsRefusedWithoutShowingIt) {
    if (orva::test::RedisServerProcess::Binary().empty())
        GTEST_SKIP() << orva::test::RedisServerProcess::MissingMessage();
    const std::string password = "bus-word-7f3a";
    orva::test::RedisServerProcess redis;
    std::string why;
    ASSERT_TRUE(redis.start(&why, password)) << why;
    // The history stays in memory: only the bus is under test here.
    Node a(redis.url(), "", "node-a", password), b(redis.url(), "", "node-b", password);
    auto alice = a.Client("alice", {"Lobby"});
    auto bob = b.Client("bob", {"Lobby"});
    alice->Publish("Lobby", Value("with the password"));
    ASSERT_EQ(Receive(*bob, 1).size(), 1u);

    struct Case {
        const char* id;
        std::string password;
        const char* logged;
    };
    // The wrong password contains the right one, so the search of the log lines below finds either
    // of them if a node prints it.
    for (const Case& k : {Case{"node-wrong", "not-the-" + password, "authentication refused (WRONGPASS"},
                          Case{"node-none", "", "refused (NOAUTH"}}) {
        SCOPED_TRACE(k.id);
        Node n(redis.url(), "", k.id, k.password, false);
        ASSERT_TRUE(orva::test::WaitFor([&] { return n.Logged(k.logged) >= 2; }))
            << "both the command and the subscriber connection say why";
        EXPECT_FALSE(n.server->BusSubscribed());
        // The node serves its own clients; nothing of theirs reaches the others.
        auto carol = n.Client("carol", {"Lobby"});
        auto dave = n.Client("dave", {"Lobby"});
        carol->Publish("Lobby", Value("alone"));
        EXPECT_EQ(Receive(*dave, 1).size(), 1u);
        // Bob shares the channel name but sits on a node that is on the bus, so silence here shows
        // that the refused node's messages stay local.
        EXPECT_TRUE(Receive(*bob, 0).empty());
        for (auto& line : n.Lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
    // The nodes that were let in must not log the password either.
    for (auto* node : {&a, &b})
        for (auto& line : node->Lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}
