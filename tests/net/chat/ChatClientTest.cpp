/*
 * Runs real chat clients against a chat server started inside the test and checks what their
 * listeners hear. A recorder turns callbacks into text lines, a peer joins one recorder to one
 * client, and the fixture owns the server and the peers. Tests usually send something, pump the
 * clients until an expected line or state shows up, and then check the client's own view of
 * channels, state and disconnect cause. The pump matters because replies are handled while clients
 * are being serviced, and traffic between two peers needs both of them to run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "net/chat/ChatClient.h"
#include "services/chat/ChatServer.h"
#include "tests/support/Wait.h"

using namespace orva::net;
using namespace orva::net::chat;
using orva::services::chat::ChatServer;
using orva::services::chat::ChatServerConfig;

namespace {

// Records every callback as a line, so tests can assert on what arrived and in which order.
struct Recorder : ChatListener {
    // One line per event in arrival order, such as "message Lobby alice: three". Tests compare
    // whole lines, so changing a format here breaks their waits.
    std::vector<std::string> events;
    // Kept apart from events, so that a test can demand exactly {"connected"} there while three
    // states were passed on the way.
    std::vector<ChatState> states;
    std::vector<std::string> errors;
    // Optional hooks that run inside the client's callback, after the line has been recorded. They
    // let a test call back into the client at that moment.
    std::function<void()> onConnected, onDisconnected;

    void DebugReturn(ChatDebugLevel level, const std::string& m) override {
        // Info output is dropped, so a test can wait for errors to become non-empty without
        // ordinary chatter ending the wait.
        if (level != ChatDebugLevel::Info) errors.push_back(m);
    }
    void OnConnected() override {
        events.push_back("connected");
        if (onConnected) onConnected();
    }
    void OnDisconnected() override {
        events.push_back("disconnected");
        if (onDisconnected) onDisconnected();
    }
    void OnChatStateChange(ChatState s) override { states.push_back(s); }
    void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        std::string e = "subscribed";
        // Results run parallel to channels: "+" marks a granted channel and "-" a refused one, so
        // {"Lobby"} with {true} gives "subscribed Lobby+".
        for (size_t i = 0; i < channels.size(); ++i) e += " " + channels[i] + (results[i] ? "+" : "-");
        events.push_back(e);
    }
    void OnUnsubscribed(const std::vector<std::string>& channels) override {
        std::string e = "unsubscribed";
        for (auto& c : channels) e += " " + c;
        events.push_back(e);
    }
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<Value>& messages) override {
        // One callback may carry several messages; splitting them into a line each keeps the tests
        // independent of how messages were batched.
        for (size_t i = 0; i < messages.size(); ++i)
            events.push_back("message " + channel + " " + senders[i] + ": " + ChatMessageText(messages[i]));
    }
    void OnPrivateMessage(const std::string& sender, const Value& message,
                          const std::string& channel) override {
        // A binary payload is recorded by its size, so 2048 bytes sent by alice to herself read
        // "private alice:alice alice: bytes 2048".
        auto* bytes = message.tryGet<Bytes>();
        events.push_back("private " + channel + " " + sender + ": " +
                         (bytes ? "bytes " + std::to_string(bytes->size()) : ChatMessageText(message)));
    }
    // The text is added only when gotMessage is set: "status alice 3 brb" with a message, "status
    // alice 3" without one.
    void OnStatusUpdate(const std::string& user, int status, bool gotMessage, const Value& message) override {
        events.push_back("status " + user + " " + std::to_string(status) +
                         (gotMessage ? " " + ChatMessageText(message) : ""));
    }
    bool Has(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    size_t Count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

// The recorder is declared before the client that reports to it, so it is built first and
// destroyed last.
struct Peer {
    Recorder rec;
    std::unique_ptr<ChatClient> client;
    Peer(int port) {
        ChatClientConfig c;
        c.port = port;
        client = std::make_unique<ChatClient>(rec, c);
    }
};

class ChatClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ChatServerConfig c;
        // The one accepted application id; the refusal test connects with another id and expects
        // to be dropped.
        c.service.appIds = {"app"};
        c.service.log = [](auto, auto&) {};
        server_ = std::make_unique<ChatServer>(c);
        std::string error;
        // Peers ask the server for its port, so it has to be running before the first one is made.
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // Returns a peer that is already able to chat. The checks are EXPECT because gtest's ASSERT
    // macros need a function returning void.
    Peer& Add(const std::string& user) {
        // Peers are held by pointer, so references returned earlier stay valid when the vector
        // grows.
        peers_.push_back(std::make_unique<Peer>(server_->Port()));
        Peer& p = *peers_.back();
        EXPECT_TRUE(p.client->Connect("app", "1.0", {user, {}}));
        EXPECT_TRUE(PumpUntil([&] { return p.client->CanChat(); })) << user;
        return p;
    }
    // Services every client, as each game's main loop would, until `done` or a time-out.
    bool PumpUntil(const std::function<bool()>& done) {
        // Callbacks run inside this loop over peers_, so a hook must not add a peer: growing the
        // vector would invalidate the iteration.
        return orva::test::WaitFor(done, [&] {
            for (auto& p : peers_) p->client->Service();
        });
    }
    // Declared before peers_, so the clients are destroyed while the server object still exists.
    std::unique_ptr<ChatServer> server_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace

TEST_F(ChatClientTest, ConnectsThroughTheNamedStatesAndDisconnectsOnRequest) {
    Peer& a = Add("alice");
    EXPECT_EQ(a.rec.states,
              (std::vector<ChatState>{ChatState::ConnectingToFrontEnd, ChatState::Authenticating,
                                      ChatState::ConnectedToFrontEnd}));
    EXPECT_EQ(a.rec.events, std::vector<std::string>{"connected"});
    a.client->Disconnect();
    // There is no pumping between Disconnect and these checks: state, cause and callback must all
    // be in place when the call returns.
    EXPECT_EQ(a.client->State(), ChatState::Disconnected);
    EXPECT_EQ(a.client->DisconnectedCause(), ChatDisconnectCause::DisconnectByClientLogic);
    EXPECT_EQ(a.rec.states.back(), ChatState::Disconnected);
    EXPECT_EQ(a.rec.events.back(), "disconnected");
    EXPECT_FALSE(a.client->PublishMessage("Lobby", Value("late")));
    EXPECT_STREQ(ChatStateName(ChatState::QueuedComingFromFrontEnd), "QueuedComingFromFrontEnd");
}

TEST_F(ChatClientTest, SubscribeStoresHistoryAndRendersTheChannel) {
    Peer& a = Add("alice");
    a.client->Subscribe({"Lobby"});
    ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("subscribed Lobby+"); }));
    for (auto* m : {"one", "two", "three"}) a.client->PublishMessage("Lobby", Value(m));
    // Alice gets her own messages back, so seeing the last one shows that the server has handled
    // them before bob asks for history.
    ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("message Lobby alice: three"); }));

    Peer& b = Add("bob");
    // Asks for two messages of history out of three, so "one" must be missing from bob's channel.
    b.client->Subscribe({"Lobby"}, 2);
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("subscribed Lobby+"); }));
    ChatChannel* ch = b.client->TryGetPublicChannel("Lobby");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->ToStringMessages(), "alice: two\nalice: three\n");

    // Subscribing again brings the same history but stores nothing twice.
    b.client->Subscribe({"Lobby"}, 2);
    // Counts to two because the line from the first subscription is still recorded and would
    // satisfy Has at once.
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Count("subscribed Lobby+") == 2; }));
    EXPECT_EQ(ch->MessageCount(), 2u);

    a.client->PublishMessage("Lobby", Value("four"));
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("message Lobby alice: four"); }));
    // The live message goes after the stored history. The pointer obtained before the second
    // subscription is still used here, so resubscribing must keep the same channel object.
    EXPECT_EQ(ch->ToStringMessages(), "alice: two\nalice: three\nalice: four\n");
    ch->ClearMessages();
    EXPECT_EQ(ch->ToStringMessages(), "");

    b.client->Unsubscribe({"Lobby"});
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("unsubscribed Lobby"); }));
    EXPECT_FALSE(b.client->TryGetPublicChannel("Lobby"));
}

TEST_F(ChatClientTest, PrivateChannelsAreNamedLocalUserFirst) {
    Peer& a = Add("alice");
    Peer& b = Add("bob");
    a.client->SendPrivateMessage("bob", Value("hi bob"));
    // The same conversation has a different name on each side: "bob:alice" for bob and "alice:bob"
    // for alice. The sender also hears her own message.
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("private bob:alice alice: hi bob"); }));
    ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("private alice:bob alice: hi bob"); }));
    ASSERT_TRUE(b.client->TryGetPrivateChannel("bob:alice"));
    EXPECT_EQ(b.client->TryGetPrivateChannel("bob:alice")->ToStringMessages(), "alice: hi bob\n");

    a.client->SendPrivateMessage("alice", Value(Bytes(2048, 0)), true);
    ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("private alice:alice alice: bytes 2048"); }));
    // Alice is both sender and receiver here, yet the message must show up as one line, not two.
    EXPECT_EQ(a.rec.Count("private alice:alice alice: bytes 2048"), 1u);
    // The two are "alice:bob" from the first message and "alice:alice" from the second.
    EXPECT_EQ(a.client->PrivateChannels().size(), 2u);
    EXPECT_TRUE(a.client->RemovePrivateChannel("alice:alice"));
    EXPECT_FALSE(a.client->TryGetPrivateChannel("alice:alice"));
}

TEST_F(ChatClientTest, StatusUpdatesAndCallbacksThatSendFromInsideService) {
    Peer& b = Add("bob");
    b.client->Subscribe({"Lobby"});
    // Bob must be in the channel before alice appears, as he is the one expected to hear her
    // status.
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("subscribed Lobby+"); }));
    // A listener that subscribes and sets its status from its connected callback, as the lobby does.
    peers_.push_back(std::make_unique<Peer>(server_->Port()));
    // Built by hand instead of through Add, because the hook has to be set before Connect.
    Peer& a = *peers_.back();
    a.rec.onConnected = [&] {
        a.client->Subscribe({"Lobby"});
        a.client->SetOnlineStatus(kChatOnline);
    };
    ASSERT_TRUE(a.client->Connect("app", "1.0", {"alice", {}}));
    ASSERT_TRUE(PumpUntil([&] { return a.rec.Has("subscribed Lobby+"); }));
    a.client->SetOnlineStatus(kChatAway, Value("brb"));
    ASSERT_TRUE(PumpUntil([&] { return b.rec.Has("status alice 3 brb"); }));
}

TEST_F(ChatClientTest, LostServerAndRefusedConnectEndDisconnected) {
    Peer& a = Add("alice");
    server_->Stop();
    ASSERT_TRUE(PumpUntil([&] { return a.client->State() == ChatState::Disconnected; }));
    // An established link that goes away counts as DisconnectByServer; the client below never gets
    // a link and must report ConnectFailed instead.
    EXPECT_EQ(a.client->DisconnectedCause(), ChatDisconnectCause::DisconnectByServer);
    EXPECT_EQ(a.rec.events.back(), "disconnected");

    // Nothing listens there any more.
    ChatClientConfig c;
    c.port = server_->Port();
    Recorder rec;
    // This client is not in peers_, so PumpUntil would not service it; the loop below does so
    // itself, for three seconds at most.
    ChatClient late(rec, c);
    late.Connect("app", "1.0", {"bob", {}});
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (late.State() != ChatState::Disconnected && std::chrono::steady_clock::now() < end) late.Service();
    EXPECT_EQ(late.State(), ChatState::Disconnected);
    EXPECT_EQ(late.DisconnectedCause(), ChatDisconnectCause::ConnectFailed);
    EXPECT_TRUE(rec.Has("disconnected"));
}

TEST_F(ChatClientTest, RefusalsReachTheDebugOutput) {
    Peer& a = Add("alice");
    a.client->PublishMessage("NotJoined", Value("x"));
    ASSERT_TRUE(PumpUntil([&] { return !a.rec.errors.empty(); }));
    EXPECT_NE(a.rec.errors.back().find("not subscribed"), std::string::npos) << a.rec.errors.back();
    // A refused publish is reported but must not cost the client its connection.
    EXPECT_TRUE(a.client->CanChat());

    peers_.push_back(std::make_unique<Peer>(server_->Port()));
    Peer& bad = *peers_.back();
    bad.client->Connect("wrong-app", "1.0", {"mallory", {}});
    ASSERT_TRUE(PumpUntil([&] { return bad.client->State() == ChatState::Disconnected; }));
    EXPECT_EQ(bad.client->DisconnectedCause(), ChatDisconnectCause::DisconnectByServer);
}

TEST_F(ChatClientTest, EveryPeerEndsWithTheSameChannelWhenManyPublishAtOnce) {
    std::vector<Peer*> all;
    for (auto* name : {"p1", "p2", "p3", "p4"}) {
        Peer& p = Add(name);
        p.client->Subscribe({"Lobby"});
        // Each peer's subscription is confirmed before the next joins, and publishing starts after
        // the last one, so all four see the full set of messages.
        ASSERT_TRUE(PumpUntil([&] { return p.rec.Has("subscribed Lobby+"); }));
        all.push_back(&p);
    }
    for (int i = 0; i < 10; ++i)
        for (auto* p : all)
            p->client->PublishMessage("Lobby", Value(p->client->UserId() + "#" + std::to_string(i)));
    auto count = [](Peer* p) { return p->client->TryGetPublicChannel("Lobby")->MessageCount(); };
    // Four peers with ten messages each make 40. Waiting for the count on every peer keeps the
    // comparison below from seeing a half-filled channel.
    ASSERT_TRUE(PumpUntil(
        [&] { return std::all_of(all.begin(), all.end(), [&](Peer* p) { return count(p) == 40; }); }));
    std::string first = all[0]->client->TryGetPublicChannel("Lobby")->ToStringMessages();
    for (auto* p : all) EXPECT_EQ(p->client->TryGetPublicChannel("Lobby")->ToStringMessages(), first);
    // Each sender's own messages keep their order.
    for (auto* p : all) {
        // The search resumes from the previous match and never goes back, so "p1: p1#3" placed
        // before "p1: p1#2" would not be found.
        size_t at = 0;
        for (int i = 0; i < 10; ++i) {
            auto line = p->client->UserId() + ": " + p->client->UserId() + "#" + std::to_string(i) + "\n";
            at = first.find(line, at);
            ASSERT_NE(at, std::string::npos) << line;
        }
    }
}

TEST_F(ChatClientTest, DisconnectWhileConnectingAndReconnectFromACallback) {
    peers_.push_back(std::make_unique<Peer>(server_->Port()));
    Peer& a = *peers_.back();
    ASSERT_TRUE(a.client->Connect("app", "1.0", {"alice", {}}));
    a.client->Disconnect();
    // The client was never serviced between Connect and Disconnect, yet the listener must still
    // hear exactly one disconnect.
    EXPECT_EQ(a.rec.Count("disconnected"), 1u);
    EXPECT_EQ(a.client->State(), ChatState::Disconnected);

    // Kicked out by a second "alice", the first reconnects from inside its disconnected callback
    // and takes the id back; the stale connection's remaining work must not touch the new one.
    ASSERT_TRUE(a.client->Connect("app", "1.0", {"alice", {}}));
    ASSERT_TRUE(PumpUntil([&] { return a.client->CanChat(); }));
    bool once = true;
    a.rec.onDisconnected = [&] {
        // The flag is cleared before reconnecting, so this happens once. Otherwise two clients
        // sharing an id could go on displacing each other.
        if (std::exchange(once, false)) a.client->Connect("app", "1.0", {"alice", {}});
    };
    Peer& other = Add("alice");
    ASSERT_TRUE(
        PumpUntil([&] { return other.client->State() == ChatState::Disconnected && a.client->CanChat(); }));
    // One comes from the early Disconnect above and one from being displaced by the second alice.
    EXPECT_EQ(a.rec.Count("disconnected"), 2u);
    EXPECT_EQ(other.client->DisconnectedCause(), ChatDisconnectCause::DisconnectByServer);
    a.client->PublishMessage("Nowhere", Value("x"));  // still served: the refusal comes back
    // Taken before pumping, so earlier errors cannot end the wait; the list has to grow from here.
    size_t errors = a.rec.errors.size();
    ASSERT_TRUE(PumpUntil([&] { return a.rec.errors.size() > errors; }));
}
