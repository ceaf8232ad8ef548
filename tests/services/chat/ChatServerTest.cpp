/*
 * Runs a real chat server on a local port and talks to it through raw clients, checking what each
 * connection receives. The tests cover delivery, history, private messages, status, limits,
 * malformed input, time-outs, restarts and signed logins. Most of them join all clients before
 * anything is published, then wait for the frames they expect and listen a little longer, so that
 * duplicates and misdirected frames show too. Errors are told apart by their code, and a refused
 * request must leave the connection usable while a broken frame must close it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "net/ValueCodec.h"
#include "services/chat/ChatServer.h"
#include "services/chat/ChatToken.h"
#include "tests/services/chat/RawChatClient.h"
#include "tests/support/TempDir.h"

using namespace orva::services::chat;
using orva::testing::RawChatClient;
using namespace orva::net;
using namespace orva::net::chat;

namespace {

struct Server {
    explicit Server(ChatLimits limits = {}, std::string db = {}, std::string tokenSecret = {}) {
        ChatServerConfig c;
        // Port 0 lets the system pick a free port, so test runs do not collide; clients ask the
        // server which one it got.
        c.port = 0;
        c.databasePath = std::move(db);
        c.service.appIds = {"test-app"};
        c.service.limits = limits;
        c.service.log = [](ChatLogLevel, const std::string&) {};
        // The check is installed only when a secret is passed, so the other tests can log in
        // without a token.
        if (!tokenSecret.empty())
            c.service.authenticate = [tokenSecret](auto& app, auto& user, auto& token) {
                return CheckChatToken(tokenSecret, app, user, token);
            };
        server = std::make_unique<ChatServer>(std::move(c));
        std::string error;
        // A constructor cannot use ASSERT, which returns from the function on failure, so a failed
        // start is only recorded here.
        EXPECT_TRUE(server->Start(&error)) << error;
    }
    // A failed login is recorded as a test failure, but the client is still returned.
    std::unique_ptr<RawChatClient> Client(const std::string& user) {
        auto c = std::make_unique<RawChatClient>(server->Port());
        EXPECT_TRUE(c->Login(user)) << user;
        return c;
    }
    std::unique_ptr<ChatServer> server;
};

// Messages frames as (channel, sender, text) triples.
struct Delivered {
    std::string channel, sender, text;
    // Lets whole lists be compared with EXPECT_EQ, which checks order, sender and count in one go.
    bool operator==(const Delivered&) const = default;
};
// A Messages frame holds parallel arrays, with senders[i] belonging to messages[i]. Flattening
// them keeps the tests independent of how many messages the server puts into one frame. The
// payloads must be strings.
std::vector<Delivered> MessagesOf(const std::vector<ChatFrame>& frames) {
    std::vector<Delivered> out;
    for (auto& f : frames) {
        if (f.op != ChatOp::Messages) continue;
        auto& senders = *FieldArray(f.body, "senders");
        auto& messages = *FieldArray(f.body, "messages");
        for (size_t i = 0; i < messages.size(); ++i)
            out.push_back({*FieldString(f.body, "channel"), senders[i].asString(), messages[i].asString()});
    }
    return out;
}
// Frames until `enough` holds (each waited for as long as a loaded machine may need), then whatever
// follows shortly after, so a duplicate or an extra frame still shows.
std::vector<ChatFrame> FramesUntil(RawChatClient& c,
                                   const std::function<bool(const std::vector<ChatFrame>&)>& enough) {
    std::vector<ChatFrame> frames;
    while (!enough(frames)) {
        auto f = c.Next();
        // When no further frame comes, this returns what has arrived, so the caller's comparison
        // fails instead of the test hanging.
        if (!f) break;
        frames.push_back(std::move(*f));
    }
    auto extra = c.Drain(100);
    frames.insert(frames.end(), extra.begin(), extra.end());
    return frames;
}

// Counts messages and not frames, and may return more than asked for, so callers compare the
// result exactly.
std::vector<Delivered> ReceiveMessages(RawChatClient& c, size_t count) {
    return MessagesOf(FramesUntil(c, [&](auto& frames) { return MessagesOf(frames).size() >= count; }));
}

// Gives 0 for a missing frame or a missing code, so comparing with an expected error code fails
// without a check for the frame first.
int ErrorCode(const std::optional<ChatFrame>& f) {
    int32_t code = 0;
    if (f) FieldInt(f->body, "code", code);
    return code;
}

// Returns a copy, so the entry stays valid after the frame is gone.
ValueTable SubscribeResultEntry(const ChatFrame& f, size_t i) {
    return FieldArray(f.body, "results")->at(i).get<ValueTable>();
}

}  // namespace

TEST(ChatServer, PublishReachesEverySubscriberOnceInOrderSenderIncluded) {
    Server s;
    auto a = s.Client("alice"), b = s.Client("bob"), c = s.Client("carol"), outsider = s.Client("dave");
    // All three must be in the channel before the first message goes out, or a late one would miss
    // the beginning.
    for (auto* cl : {a.get(), b.get(), c.get()}) ASSERT_TRUE(cl->Join({"Lobby"}));
    ASSERT_TRUE(outsider->Join({"Other"}));
    for (int i = 0; i < 5; ++i) a->Publish("Lobby", Value("m" + std::to_string(i)));

    std::vector<Delivered> expected;
    for (int i = 0; i < 5; ++i) expected.push_back({"Lobby", "alice", "m" + std::to_string(i)});
    for (auto* cl : {a.get(), b.get(), c.get()}) EXPECT_EQ(ReceiveMessages(*cl, 5), expected);
    // Dave is connected and in a channel, but not in this one.
    EXPECT_TRUE(MessagesOf(outsider->Drain()).empty());
}

TEST(ChatServer, LateSubscriberGetsExactlyTheLastMessages) {
    ChatLimits limits;
    limits.historyPerChannel = 5;
    Server s(limits);
    auto a = s.Client("alice");
    ASSERT_TRUE(a->Join({"Lobby"}));
    for (int i = 0; i < 7; ++i) a->Publish("Lobby", Value("m" + std::to_string(i)));
    // Alice's own echoes show that the server has handled all seven messages before the first late
    // subscriber asks for history.
    ASSERT_EQ(ReceiveMessages(*a, 7).size(), 7u);

    // Seven messages were sent and five are kept. Asking for 0 gives none, 3 gives the newest
    // three, and 50 is cut down to the five kept, m2 to m6.
    struct Case {
        int asked;
        std::vector<std::string> expected;
    } cases[] = {{0, {}}, {3, {"m4", "m5", "m6"}}, {50, {"m2", "m3", "m4", "m5", "m6"}}};
    for (auto& tc : cases) {
        // Each case logs in under a name of its own, so that no connection takes over another's.
        auto late = s.Client("late" + std::to_string(tc.asked));
        late->Send(ChatOp::Subscribe,
                   {{"channels", Value(ValueArray{Value("Lobby")})}, {"history", Value(int32_t(tc.asked))}});
        auto r = late->Expect(ChatOp::SubscribeResult);
        ASSERT_TRUE(r);
        auto entry = SubscribeResultEntry(*r, 0);
        std::vector<std::string> got;
        for (auto& m : *FieldArray(entry, "messages")) got.push_back(m.asString());
        EXPECT_EQ(got, tc.expected) << "asked " << tc.asked;
        for (auto& sender : *FieldArray(entry, "senders")) EXPECT_EQ(sender.asString(), "alice");
    }
}

TEST(ChatServer, PrivateMessageReachesOnlyItsTargetAndEchoesToTheSender) {
    Server s;
    auto a = s.Client("alice"), b = s.Client("bob"), c = s.Client("carol");
    // The sender field claims to be carol. Both copies must still name alice, the user who logged
    // in on this connection.
    a->Send(ChatOp::SendPrivate,
            {{"target", Value("bob")}, {"message", Value("psst")}, {"sender", Value("carol")}});
    // The target's copy and the sender's echo are expected to be the same, with both names filled
    // in.
    for (auto* cl : {a.get(), b.get()}) {
        auto f = cl->Expect(ChatOp::Private);
        ASSERT_TRUE(f);
        EXPECT_EQ(*FieldString(f->body, "sender"), "alice");
        EXPECT_EQ(*FieldString(f->body, "target"), "bob");
        EXPECT_EQ(Field(f->body, "message")->asString(), "psst");
    }
    EXPECT_TRUE(c->Drain().empty());

    // To oneself: delivered once, byte payloads intact.
    a->Send(ChatOp::SendPrivate,
            {{"target", Value("alice")}, {"message", Value(Bytes(2048, 0))}, {"webhook", Value(true)}});
    // Alice is both sender and target here, so separate copies for the two roles would make two
    // frames. The extra listening time in FramesUntil would reveal the second.
    auto frames = FramesUntil(*a, [](auto& frames) { return !frames.empty(); });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Field(frames[0].body, "message")->get<Bytes>().size(), 2048u);

    // An offline target is refused and the sender goes on.
    a->Send(ChatOp::SendPrivate, {{"target", Value("nobody")}, {"message", Value("x")}});
    EXPECT_EQ(ErrorCode(a->Expect(ChatOp::Error)), int(ChatErrorCode::UserOffline));
    EXPECT_TRUE(a->Alive());
}

TEST(ChatServer, StatusReachesChannelMatesAndPrivatePeersOnly) {
    Server s;
    auto a = s.Client("alice"), mate = s.Client("mate"), peer = s.Client("peer"),
         stranger = s.Client("stranger");
    ASSERT_TRUE(a->Join({"Lobby"}));
    ASSERT_TRUE(mate->Join({"Lobby"}));
    ASSERT_TRUE(stranger->Join({"Elsewhere"}));
    // One private message makes peer someone who hears of alice's status, even though it was peer
    // who wrote and the two share no channel.
    peer->Send(ChatOp::SendPrivate, {{"target", Value("alice")}, {"message", Value("hi")}});
    // Takes the private frames off both connections, so that the checks below see only status
    // traffic.
    ASSERT_TRUE(a->Expect(ChatOp::Private));
    ASSERT_TRUE(peer->Expect(ChatOp::Private));

    a->Send(ChatOp::SetStatus, {{"status", Value(int32_t(3))}, {"message", Value("brb")}});
    for (auto* cl : {mate.get(), peer.get()}) {
        auto f = cl->Expect(ChatOp::StatusUpdate);
        ASSERT_TRUE(f);
        EXPECT_EQ(*FieldString(f->body, "user"), "alice");
        EXPECT_EQ(Field(f->body, "status")->asInt(), 3);
        EXPECT_TRUE(Field(f->body, "gotMessage")->asBool());
        EXPECT_EQ(Field(f->body, "message")->asString(), "brb");
    }
    EXPECT_TRUE(stranger->Drain().empty());
    // Alice gets no update about her own status.
    EXPECT_TRUE(a->Drain().empty());

    // Invisible looks offline to others, without the message.
    a->Send(ChatOp::SetStatus, {{"status", Value(int32_t(1))}, {"message", Value("secret")}});
    auto f = mate->Expect(ChatOp::StatusUpdate);
    ASSERT_TRUE(f);
    // Status 1 was set but others are told 0, the same value they see when she leaves.
    EXPECT_EQ(Field(f->body, "status")->asInt(), 0);
    EXPECT_FALSE(Field(f->body, "message"));

    // Leaving after a visible status announces offline.
    a->Send(ChatOp::SetStatus, {{"status", Value(int32_t(2))}});
    ASSERT_TRUE(mate->Expect(ChatOp::StatusUpdate));
    // Destroying the client drops its connection, and that is how alice leaves.
    a.reset();
    f = mate->Expect(ChatOp::StatusUpdate);
    ASSERT_TRUE(f);
    EXPECT_EQ(Field(f->body, "status")->asInt(), 0);
}

TEST(ChatServer, SenderIsAlwaysTheConnectionsOwnUser) {
    Server s;
    auto a = s.Client("alice"), b = s.Client("bob");
    ASSERT_TRUE(a->Join({"Lobby"}));
    ASSERT_TRUE(b->Join({"Lobby"}));
    // Adds both spellings of the field, the single sender and the list used by Messages frames, to
    // show that neither one is taken over.
    a->Send(ChatOp::Publish, {{"channel", Value("Lobby")},
                              {"message", Value("I am bob")},
                              {"sender", Value("bob")},
                              {"senders", Value(ValueArray{Value("bob")})}});
    auto got = ReceiveMessages(*b, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, "alice");
    // Frames only the server may send are refused.
    a->Send(ChatOp::Messages, {{"channel", Value("Lobby")},
                               {"senders", Value(ValueArray{Value("bob")})},
                               {"messages", Value(ValueArray{Value("fake")})}});
    // Unlike a request over a limit, a frame with an op reserved for the server costs the client
    // its connection.
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(MessagesOf(b->Drain()).empty());
}

TEST(ChatServer, SecondConnectionOfAUserTakesOver) {
    Server s;
    auto first = s.Client("alice");
    ASSERT_TRUE(first->Join({"Lobby"}));
    auto second = s.Client("alice");
    // The older connection is told why before it is closed, so its client can tell a takeover from
    // a lost connection.
    auto bye = first->Expect(ChatOp::Disconnect);
    EXPECT_EQ(ErrorCode(bye), int(ChatErrorCode::TakenOver));
    EXPECT_TRUE(first->WaitClosed());
    ASSERT_TRUE(second->Join({"Lobby"}));
    second->Publish("Lobby", Value("back"));
    // A message still arriving shows that closing the first connection did not remove the user's
    // newer one.
    EXPECT_EQ(ReceiveMessages(*second, 1).size(), 1u);
}

TEST(ChatServer, OverLimitRequestsAreRefusedAndTheConnectionGoesOn) {
    ChatLimits limits;
    limits.maxMessageBytes = 64;
    limits.maxChannelsPerUser = 2;
    // At 0.01 per second a new message is earned only every 100 seconds, so the burst of 3 is all
    // this test can spend, even on a slow machine.
    limits.messagesPerSecond = 0.01;
    limits.burstMessages = 3;
    Server s(limits);
    auto a = s.Client("alice");
    ASSERT_TRUE(a->Join({"Lobby"}));

    // These refused publishes come before the burst test and must not use up its allowance: three
    // messages still have to get through there.
    a->Publish("Lobby", Value(std::string(200, 'x')));
    EXPECT_EQ(ErrorCode(a->Expect(ChatOp::Error)), int(ChatErrorCode::MessageTooLong));
    a->Publish("Nowhere", Value("x"));
    EXPECT_EQ(ErrorCode(a->Expect(ChatOp::Error)), int(ChatErrorCode::NotSubscribed));
    a->Send(ChatOp::SetStatus, {{"status", Value(int32_t(9))}});
    EXPECT_EQ(ErrorCode(a->Expect(ChatOp::Error)), int(ChatErrorCode::BadStatus));

    a->Send(ChatOp::Subscribe,
            {{"channels", Value(ValueArray{Value("Two"), Value("Three"), Value(""), Value("a\nb")})}});
    auto r = a->Expect(ChatOp::SubscribeResult);
    ASSERT_TRUE(r);
    // Lobby already fills one of two places, so Two fits and Three does not. The empty name and
    // the one with a line break are refused for the name itself. Results are expected in the order
    // the channels were asked for.
    int expected[] = {0, int(ChatErrorCode::TooManyChannels), int(ChatErrorCode::BadChannelName),
                      int(ChatErrorCode::BadChannelName)};
    for (size_t i = 0; i < 4; ++i) {
        auto entry = SubscribeResultEntry(*r, i);
        EXPECT_EQ(Field(entry, "ok")->asBool(), expected[i] == 0) << i;
        // Only refused channels are expected to carry an error field.
        if (expected[i]) {
            EXPECT_EQ(Field(entry, "error")->asInt(), expected[i]) << i;
        }
    }

    // Burst of 3, then refusals; nothing refused is delivered.
    for (int i = 0; i < 6; ++i) a->Publish("Lobby", Value("m" + std::to_string(i)));
    // Each of the six publishes is answered by one frame, either the echoed message or an error,
    // so six frames mean all of them were handled.
    auto frames = FramesUntil(*a, [](auto& frames) { return frames.size() >= 6; });
    int refused = 0;
    for (auto& f : frames)
        refused += f.op == ChatOp::Error && ErrorCode(f) == int(ChatErrorCode::RateLimited);
    EXPECT_EQ(MessagesOf(frames).size(), 3u);
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(a->Alive());
}

TEST(ChatServer, MalformedInputClosesOnlyThatConnection) {
    Server s;
    auto bystander = s.Client("bystander");
    ASSERT_TRUE(bystander->Join({"Lobby"}));
    // With login set, the client logs in before sending the bytes, so the input meets a connection
    // that is already accepted; the others send it as their very first frame.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool login;
    };
    // The length prefix is little-endian and correct, 5 for five bytes, so only the body is at
    // fault.
    std::vector<uint8_t> garbageBody = {5, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff};
    // Announces 2147483647 bytes and sends three. The server has to refuse on the length alone,
    // since waiting for the body would keep the connection open.
    std::vector<uint8_t> hugeLength = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
    std::vector<uint8_t> zeroLength = {0, 0, 0, 0};
    // The body holds an integer where a frame needs a table.
    std::vector<uint8_t> notTable = {2, 0, 0, 0, uint8_t(ValueType::Int), 2};
    std::vector<uint8_t> unknownOp = [] {
        std::vector<uint8_t> body = orva::net::EncodeValue(Value(ValueTable{{"op", Value(int32_t(99))}}));
        // Writes the length into the first of the four prefix bytes, which works while the body is
        // shorter than 256 bytes. The frame is well formed apart from its op number.
        std::vector<uint8_t> f = {uint8_t(body.size()), 0, 0, 0};
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }();
    // The channel is an integer instead of a string, and the message is left out.
    auto missingFields = EncodeChatFrame(ChatOp::Publish, {{"channel", Value(int32_t(3))}});
    // A valid request whose only mistake is coming before Connect.
    auto beforeConnect =
        EncodeChatFrame(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value("Lobby")})}});
    auto badApp = EncodeChatFrame(ChatOp::Connect, {{"app", Value("other")},
                                                    {"version", Value("1")},
                                                    {"user", Value("x")},
                                                    {"protocol", Value(kChatProtocolVersion)}});
    // Builds a Connect frame for the app the server knows, so each case using it differs from an
    // acceptable login in one field.
    auto connect = [](const char* version, const char* user, int32_t protocol) {
        return EncodeChatFrame(ChatOp::Connect, {{"app", Value("test-app")},
                                                 {"version", Value(version)},
                                                 {"user", Value(user)},
                                                 {"protocol", Value(protocol)}});
    };
    Case cases[] = {
        {"garbage body", garbageBody, true},
        {"huge length", hugeLength, true},
        {"zero length", zeroLength, true},
        {"body not a table", notTable, true},
        {"unknown op", unknownOp, true},
        {"wrong field types", missingFields, true},
        {"before connect", beforeConnect, false},
        {"unknown app", badApp, false},
        {"colon in user id", connect("1", "a:b", kChatProtocolVersion), false},
        {"line break in version", connect("1\nforged log line", "x", kChatProtocolVersion), false},
        {"empty user id", connect("1", "", kChatProtocolVersion), false},
        {"other protocol", connect("1", "x", kChatProtocolVersion + 1), false},
    };
    int n = 0;
    for (auto& tc : cases) {
        RawChatClient c(s.server->Port());
        if (tc.login) {
            // A new name per case, so that a close cannot come from one login taking over another.
            ASSERT_TRUE(c.Login("user" + std::to_string(n++))) << tc.name;
        }
        c.SendRaw(tc.bytes);
        EXPECT_TRUE(c.WaitClosed()) << tc.name;
    }
    // Checked after all the cases: none of them may have disturbed a connection that did nothing
    // wrong, and it must still be able to publish.
    EXPECT_TRUE(bystander->Alive());
    bystander->Publish("Lobby", Value("still here"));
    EXPECT_EQ(ReceiveMessages(*bystander, 1).size(), 1u);
}

TEST(ChatServer, IdleConnectionsAreClosed) {
    ChatLimits limits;
    // Wide enough that a descheduled test process does not let chatty's pings lapse.
    limits.idleTimeoutMs = 1000;
    // Longer than the idle time-out on purpose. The client that never logs in keeps pinging and so
    // is not idle, which leaves the login time-out as the reason for its close.
    limits.loginTimeoutMs = 1500;
    Server s(limits);
    auto quiet = s.Client("quiet");
    auto chatty = s.Client("chatty");
    RawChatClient neverLogsIn(s.server->Port());  // pings, but never says who it is
    ASSERT_TRUE(neverLogsIn.Alive());
    // Pings far more often than the time-out keep chatty in, however slow this machine is.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    // Two seconds go past both time-outs, so quiet and neverLogsIn are due by the time the loop
    // ends.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(chatty->Alive());
        neverLogsIn.Send(ChatOp::Ping);
        // A pause of 40 ms gives about 25 pings within each idle time-out of 1000 ms.
        usleep(40 * 1000);
    }
    EXPECT_TRUE(neverLogsIn.WaitClosed());
    auto bye = quiet->Expect(ChatOp::Disconnect);
    // Quiet has sent nothing since it logged in, and is told the reason before it is closed.
    EXPECT_EQ(ErrorCode(bye), int(ChatErrorCode::IdleTimeout));
    EXPECT_TRUE(quiet->WaitClosed());
    EXPECT_TRUE(chatty->Alive());
}

TEST(ChatServer, HistorySurvivesARestart) {
    // Declared before both servers and so destroyed after them, which keeps the database file in
    // place while either one runs.
    const orva::test::TempDir dir("orva-chat-test");
    std::string db = (dir / "chat.db").string();
    ChatLimits limits;
    limits.historyPerChannel = 3;
    {
        // The end of this scope destroys the client and then the server, so the second server
        // opens the file only when the first is gone.
        Server s(limits, db);
        auto a = s.Client("alice");
        ASSERT_TRUE(a->Join({"Lobby"}));
        for (int i = 0; i < 5; ++i) a->Publish("Lobby", Value("m" + std::to_string(i)));
        ASSERT_EQ(ReceiveMessages(*a, 5).size(), 5u);
    }
    Server s(limits, db);
    auto b = s.Client("bob");
    b->Send(ChatOp::Subscribe,
            {{"channels", Value(ValueArray{Value("Lobby")})}, {"history", Value(int32_t(10))}});
    auto r = b->Expect(ChatOp::SubscribeResult);
    ASSERT_TRUE(r);
    auto entry = SubscribeResultEntry(*r, 0);
    std::vector<std::string> got;
    for (auto& m : *FieldArray(entry, "messages")) got.push_back(m.asString());
    // Five were sent and three are kept, so the restarted server hands out m2 to m4 although bob
    // asked for ten.
    EXPECT_EQ(got, (std::vector<std::string>{"m2", "m3", "m4"}));
    // Ids go on from where they were, so clients never mistake a new message for an old one.
    int64_t lastOld = FieldArray(entry, "ids")->back().asLong();
    b->Publish("Lobby", Value("new"));
    auto f = b->Expect(ChatOp::Messages);
    ASSERT_TRUE(f);
    // The five old messages had ids 1 to 5, so the new one must get 6. Starting again at 1 would
    // repeat ids that clients have already seen.
    EXPECT_EQ(FieldArray(f->body, "ids")->at(0).asLong(), lastOld + 1);
}

TEST(ChatServer, WithATokenSecretOnlySignedUserIdsGetIn) {
    Server s({}, {}, "s3cret");
    // A token is bound to the secret, the app and the user. Each refused case either has no token
    // or has one made with exactly one of these three changed.
    struct Case {
        const char* name;
        std::string user, token;
        bool accepted;
    } cases[] = {
        {"signed", "alice", MakeChatToken("s3cret", "test-app", "alice"), true},
        {"no token", "bob", "", false},
        {"token of another user", "mallory", MakeChatToken("s3cret", "test-app", "alice"), false},
        {"other secret", "carol", MakeChatToken("guess", "test-app", "carol"), false},
        {"other app", "dave", MakeChatToken("s3cret", "other-app", "dave"), false},
    };
    for (auto& tc : cases) {
        RawChatClient c(s.server->Port());
        // Login reports whether the server accepted the user, so one line checks both the good and
        // the bad cases.
        EXPECT_EQ(c.Login(tc.user, "test-app", tc.token), tc.accepted) << tc.name;
        if (!tc.accepted) {
            // A refused login must also end the connection, leaving no second try on it.
            EXPECT_TRUE(c.WaitClosed()) << tc.name;
        }
    }
}
