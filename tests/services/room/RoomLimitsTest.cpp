// What one hostile peer can make the relay send: every message and frame must still decode under the
// client's limits, so the honest members of the room and the lobby stay connected.
#include <gtest/gtest.h>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// Rates high enough that only the limit under test is reached.
orva::room::RoomServerConfig Unthrottled() {
    orva::room::RoomServerConfig c;
    c.messagesPerSecond = c.messageBurst = 1e7;
    c.bytesPerSecond = c.byteBurst = 1e10;
    return c;
}

// Unthrottled, with budgets out of the way, for what the relay sends.
orva::room::RoomServerConfig Roomy() {
    auto c = Unthrottled();
    // Both budgets become 16 MiB, or 16777216 bytes, far above what the output tests store.
    c.maxPropertyTableBytes = c.maxRoomBytes = 16 << 20;
    return c;
}

// Packs the messages into one buffer for sendRaw, so that a test decides how many messages share a
// frame.
std::vector<uint8_t> FrameOf(const std::vector<Message>& messages) {
    std::vector<uint8_t> f;
    for (auto& m : messages) {
        auto b = EncodeMessage(m);
        AppendToFrame(f, b.data(), b.size());
    }
    return f;
}

// An array nested `levels` deep around one int.
Value Nested(int levels) {
    // Each pass wraps the previous value in a one-element array: Nested(0) is 1 and Nested(2) is
    // [[1]].
    Value v(int32_t(1));
    for (int i = 0; i < levels; ++i) v = Value(ValueArray{v});
    return v;
}

// A buffered call on a scene view whose encoding is exactly `bytes` long.
Message RpcOfSize(size_t bytes) {
    // Sixteen strings supply a fixed 64000 bytes and the last string takes up the remainder, so
    // only its length has to be adjusted.
    auto make = [](size_t tail) {
        ValueArray args;
        for (int i = 0; i < 16; ++i) args.emplace_back(std::string(4000, 'a'));
        args.emplace_back(std::string(tail, 'b'));
        return Message(Op::Rpc)
            .set(Key::ViewId, Value(int32_t(1)))
            .set(Key::Method, Value("Big"))
            .set(Key::Target, Value(int32_t(RpcTarget::AllBuffered)))
            .set(Key::Args, Value(std::move(args)));
    };
    size_t base = EncodeMessage(make(0)).size();
    // The subtraction is unsigned, so the requested size must be at least the base, which is a
    // little over 64000 bytes. The base was measured with an empty tail and its short length
    // prefix. A tail of 300 needs a longer prefix, which makes the first try too long, and the
    // loop below trims it.
    size_t tail = bytes - base;
    Message m = make(tail);
    while (EncodeMessage(m).size() > bytes) m = make(--tail);  // the length varint may have grown
    return m;
}

// A room with two honest clients and a raw peer to misbehave in it. Probe index and actor number
// differ: ann is client 0 and actor 1, bob is client 1 and actor 2. The raw peer joins as actor 3
// but is not in rig.clients, so a late joiner is client 2 and actor 4.
class RelayRoom : public ::testing::Test {
  protected:
    explicit RelayRoom(orva::room::RoomServerConfig config) : rig({}, 7, std::move(config)) {}
    RoomRig rig;
    // Declared after the rig and therefore destroyed before it, while the rig it was built on
    // still exists.
    std::unique_ptr<RawPeer> raw;

    void SetUp() override {
        rig.add("ann").createRoom("arena", {});
        // The room has to exist before bob asks for it, and the fixed order gives ann and bob
        // actor numbers 1 and 2.
        rig.settle();
        rig.add("bob").joinRoom("arena");
        rig.settle();
    }

    void joinRaw(ValueTable props = {}) {
        raw = std::make_unique<RawPeer>(rig);
        raw->run(50);
        raw->send(
            Message(Op::JoinRoom).set(Key::RoomName, Value("arena")).set(Key::Properties, Value(props)));
        raw->run(100);
        ASSERT_NE(raw->last(Op::Joined), nullptr);
    }

    RoomClient& lateJoiner() {
        RoomClient& c = rig.add("cid");
        c.joinRoom("arena");
        // Waits for the join itself, since a large room may take longer to arrive, and then
        // settles so that replayed calls can follow.
        rig.runUntil([&] { return c.inRoom(); });
        rig.settle();
        return c;
    }

    // Connected, in the room, and never handed anything it could not decode.
    void expectHonestStay() {
        // Looks only at the rig's own clients, so it can also be called after the raw peer has
        // been dropped.
        for (size_t i = 0; i < rig.clients.size(); ++i) {
            SCOPED_TRACE(rig.client(i).nickName());
            EXPECT_TRUE(rig.client(i).inRoom());
            EXPECT_EQ(rig.client(i).trafficStats().messagesUndecodable, 0u);
            EXPECT_FALSE(rig.probe(i).hasPrefix("disconnected"));
        }
    }
};

class RelayOutput : public RelayRoom {
  protected:
    RelayOutput() : RelayRoom(Roomy()) {}
};

TEST_F(RelayOutput, SixHundredEmptyEventsInTwoFramesAreSplitAtTheMessageCap) {
    joinRaw();
    // Each frame holds 300 events, so two make 600. The exact counts below show that splitting the
    // output neither loses nor repeats an event.
    std::vector<Message> burst(300, Message(Op::RaiseEvent).set(Key::Code, Value(int32_t(1))));
    raw->sendRaw(FrameOf(burst));
    raw->sendRaw(FrameOf(burst));
    raw->run(300);
    expectHonestStay();
    EXPECT_EQ(rig.probe(0).count("event 1 from 3 null"), 600);
    EXPECT_EQ(rig.probe(1).count("event 1 from 3 null"), 600);
}

TEST_F(RelayOutput, BufferedCallsAtTheInboundCapReachEveryoneAndOneByteMoreDropsOnlyItsSender) {
    joinRaw();
    // The cap is read from the relay's own limits, so the test keeps to the boundary if the limit
    // changes.
    size_t cap = RelayInboundLimits().maxMessageBytes;
    raw->send(RpcOfSize(cap));
    raw->run(200);
    EXPECT_FALSE(raw->disconnected);
    RoomClient& cid = lateJoiner();
    // Ann and bob got the call live and cid got it from the buffer, once each.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.probe(i).count("rpc 1 Big from 3"), 1) << i;

    raw->send(RpcOfSize(cap + 1));
    raw->run(200);
    EXPECT_TRUE(raw->disconnected);
    ASSERT_NE(raw->last(Op::Bye), nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(raw->last(Op::Bye)->find(Key::Reason)->asString().rfind("message too large", 0), 0u);
    expectHonestStay();
    EXPECT_TRUE(cid.inRoom());
}

TEST_F(RelayOutput, PropertiesNestedToTheInboundDepthSurviveEveryWrapping) {
    int deepest = RelayInboundLimits().values.maxDepth - 1;  // levels below the property value itself
    joinRaw({{"deep", Nested(deepest)}});                    // ActorJoined wraps it
    // Actor 3 is the raw peer's own property table. The next message uses actor number 0, which
    // addresses the room's table.
    raw->send(Message(Op::SetProperties)
                  .set(Key::ActorNr, Value(int32_t(3)))
                  .set(Key::Properties, Value(ValueTable{{"deeper", Nested(deepest)}})));
    raw->send(Message(Op::SetProperties)
                  .set(Key::ActorNr, Value(int32_t(0)))
                  .set(Key::Properties, Value(ValueTable{{"deep", Nested(deepest)}})));
    raw->run(200);
    lateJoiner();  // Joined wraps them further
    expectHonestStay();
    for (size_t i = 0; i < 3; ++i) {
        // Both tables are checked on each client, including cid, whose copies came with the join
        // and not as separate updates.
        const Player* p = rig.client(i).player(3);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->customProperties.at("deep"), Nested(deepest)) << i;
        EXPECT_EQ(p->customProperties.at("deeper"), Nested(deepest)) << i;
        EXPECT_EQ(rig.client(i).room()->customProperties.at("deep"), Nested(deepest)) << i;
    }

    // One level more than allowed must cost the sender its connection and leave the others
    // untouched.
    raw->send(Message(Op::SetProperties)
                  .set(Key::ActorNr, Value(int32_t(3)))
                  .set(Key::Properties, Value(ValueTable{{"too deep", Nested(deepest + 1)}})));
    raw->run(200);
    EXPECT_TRUE(raw->disconnected);
    expectHonestStay();
}

TEST_F(RelayOutput, LargeRoomAndPlayerTablesReachLateJoinersOverSeveralPages) {
    joinRaw();
    // Five blobs of 16000 bytes go to the room and five to actor 3, about 160000 bytes in all.
    // Writing one blob per message keeps each write small, while the late joiner has to be sent
    // the whole.
    for (int i = 0; i < 5; ++i)
        for (int32_t target : {0, 3})
            raw->send(Message(Op::SetProperties)
                          .set(Key::ActorNr, Value(target))
                          .set(Key::Properties, Value(ValueTable{{"blob" + std::to_string(i),
                                                                  Value(Bytes(16000, uint8_t(i)))}})));
    raw->run(300);
    RoomClient& cid = lateJoiner();
    expectHonestStay();
    ASSERT_TRUE(cid.inRoom());
    EXPECT_EQ(cid.room()->customProperties.size(), 5u);
    ASSERT_NE(cid.player(3), nullptr);
    EXPECT_EQ(cid.player(3)->customProperties.size(), 5u);
    EXPECT_EQ(cid.player(3)->customProperties.at("blob4"), Value(Bytes(16000, uint8_t(4))));
    // However many pages carried the state, the client must report the join only once.
    EXPECT_EQ(rig.probe(2).count("joined"), 1);
    EXPECT_EQ(cid.players().size(), 4u);
}

TEST_F(RelayOutput, ThousandsOfEmptyRoomsArePagedIntoTheRoomList) {
    RoomClient& watcher = rig.add("watcher");
    watcher.joinLobby();
    rig.settle();
    RawPeer hostile(rig);
    hostile.run(50);
    // Empty rooms stay for 300000 ms, five minutes, so they outlast the test although their
    // creator leaves at once.
    ValueTable options{{"EmptyRoomTtlMs", Value(int32_t(300000))}};
    const int rooms = 1140;
    for (int i = 0; i < rooms; ++i) {
        // Names of 101 to 104 characters add up to 117450 bytes over the 1140 rooms, so the names
        // alone make the list large.
        std::string name = std::string(100, 'r') + std::to_string(i);
        hostile.send(
            Message(Op::CreateRoom).set(Key::RoomName, Value(name)).set(Key::Options, Value(options)));
        hostile.send(Message(Op::LeaveRoom));
    }
    hostile.run(1000);
    RoomClient& newcomer = rig.add("newcomer");
    newcomer.joinLobby();
    rig.settle();
    EXPECT_EQ(newcomer.roomList().size(), size_t(rooms) + 1);  // and the arena
    // The watcher was in the lobby while the rooms appeared and the newcomer came afterwards, so
    // incremental updates and a full list must agree.
    EXPECT_EQ(watcher.roomList().size(), size_t(rooms) + 1);
    for (RoomClient* c : {&watcher, &newcomer}) {
        EXPECT_TRUE(c->inLobby());
        EXPECT_EQ(c->trafficStats().messagesUndecodable, 0u);
    }
}

TEST_F(RelayOutput, TwoThousandBufferedCallsReplayToALateJoiner) {
    joinRaw();
    Message call = Message(Op::Rpc)
                       .set(Key::ViewId, Value(int32_t(1)))
                       .set(Key::Method, Value("Tick"))
                       .set(Key::Target, Value(int32_t(RpcTarget::OthersBuffered)));
    // Four frames of 500 calls give the 2000 that the late joiner must be replayed.
    for (int i = 0; i < 4; ++i) raw->sendRaw(FrameOf(std::vector<Message>(500, call)));
    raw->run(300);
    lateJoiner();
    expectHonestStay();
    EXPECT_EQ(rig.probe(2).count("rpc 1 Tick from 3"), 2000);
}

// Budgets small enough to reach in a test; each test fills one and checks that the relay holds no more.
orva::room::RoomServerConfig Budgeted() {
    auto c = Unthrottled();
    // The limit is 40960 bytes: two 16000-byte values fit, and a third would bring the table to at
    // least 48000.
    c.maxPropertyTableBytes = 40 * 1024;
    c.maxRoomBytes = 512 * 1024;
    c.maxServerBytes = 1024 * 1024;
    c.maxPeerBacklogBytes = 1024 * 1024;
    return c;
}

class Budgets : public RelayRoom {
  protected:
    Budgets() : RelayRoom(Budgeted()) {}
    // A separate copy for the checks, since the one given to the base class is moved into the rig.
    const orva::room::RoomServerConfig config = Budgeted();

    // Counts over everything the raw peer has received so far, so the number only grows, and an
    // unchanged total means nothing new was refused. Needs joinRaw first.
    int refusals(ErrorCode code) const {
        int n = 0;
        for (auto& m : raw->received)
            n += m.op == Op::OperationFailed && m.find(Key::Code)->asInt() == int(code);
        return n;
    }
};

TEST_F(Budgets, PropertyWritesStopAtTheTableBudget) {
    joinRaw();
    for (int i = 0; i < 256; ++i)
        for (int32_t target : {0, 3})
            raw->send(Message(Op::SetProperties)
                          .set(Key::ActorNr, Value(target))
                          .set(Key::Properties, Value(ValueTable{{"k" + std::to_string(i),
                                                                  Value(Bytes(16000, uint8_t(i)))}})));
    raw->run(500);
    EXPECT_FALSE(raw->disconnected);
    EXPECT_EQ(refusals(ErrorCode::BudgetExceeded), 2 * 254);  // two 16 KB values fit each table
    // One table belongs to the room and one to actor 3, and the extra 1024 bytes leave space for
    // what the room holds besides them.
    EXPECT_LE(rig.server->stats().largestRoomBytes, 2 * config.maxPropertyTableBytes + 1024);
    // Removing a key frees its bytes for the next write.
    raw->send(Message(Op::SetProperties)
                  .set(Key::ActorNr, Value(int32_t(3)))
                  .set(Key::Properties, Value(ValueTable{{"k0", Value()}, {"k9", Value(Bytes(100, 9))}})));
    raw->run(100);
    // The total has not moved, so the write that removed k0 and added k9 was accepted.
    EXPECT_EQ(refusals(ErrorCode::BudgetExceeded), 2 * 254);
    lateJoiner();
    expectHonestStay();
    // The late joiner sees k1, which was kept, and k9; k0 is gone.
    EXPECT_EQ(rig.client(2).player(3)->customProperties.size(), 2u);
}

TEST_F(Budgets, BufferedCallsStopAtTheRoomBudgetAndLateJoinersGetWhatWasKept) {
    joinRaw();
    Message call = Message(Op::Rpc)
                       .set(Key::ViewId, Value(int32_t(1)))
                       .set(Key::Method, Value("Fill"))
                       .set(Key::Args, Value(ValueArray{Value(Bytes(8000, 1))}))
                       .set(Key::Target, Value(int32_t(RpcTarget::AllBuffered)));
    for (int i = 0; i < 200; ++i) raw->send(call);
    raw->run(500);
    auto stats = rig.server->stats();
    EXPECT_LE(stats.largestRoomBytes, config.maxRoomBytes);
    // A call takes a little over 8000 bytes. Ending within 9000 of the budget shows that calls
    // were kept until the next one no longer fitted.
    EXPECT_GT(stats.largestRoomBytes, config.maxRoomBytes - 9000);
    // Each refused call is answered with a failure, so the others were kept. At 8000 bytes of
    // payload each, at most 65 fit into 524288.
    int kept = 200 - refusals(ErrorCode::BudgetExceeded);
    EXPECT_GT(kept, 50);
    EXPECT_LT(kept, 200);
    lateJoiner();
    expectHonestStay();
    // The replay must match the relay's answers exactly: no refused call is replayed and no
    // accepted one is missing.
    EXPECT_EQ(rig.probe(2).count("rpc 1 Fill from 3"), kept);
    // The cache leaves with its sender, and the room's bytes with it.
    raw->send(Message(Op::LeaveRoom));
    raw->run(100);
    EXPECT_LT(rig.server->stats().roomBytes, 4096u);
}

TEST_F(Budgets, PastTheServerBudgetNewRoomsAreRefusedAsServerFull) {
    joinRaw();
    Message call = Message(Op::Rpc)
                       .set(Key::ViewId, Value(int32_t(1)))
                       .set(Key::Method, Value("Fill"))
                       .set(Key::Args, Value(ValueArray{Value(Bytes(8000, 1))}))
                       .set(Key::Target, Value(int32_t(RpcTarget::AllBuffered)));
    for (int i = 0; i < 60; ++i) raw->send(call);
    raw->run(300);
    RawPeer other(rig);
    other.run(50);
    other.send(Message(Op::CreateRoom).set(Key::RoomName, Value("second")));
    other.run(100);
    ASSERT_NE(other.last(Op::Joined), nullptr);
    // With the 60 calls before, 160 calls offer 1280000 bytes of payload, more than the server's
    // 1048576. The second room's own budget also limits what is kept.
    for (int i = 0; i < 100; ++i) other.send(call);
    other.run(300);
    EXPECT_LE(rig.server->stats().roomBytes, config.maxServerBytes);
    RoomClient& late = rig.add("late");
    late.createRoom("third", {});
    rig.settle();
    // Raw peers have no probe, so the third client added to the rig is probe 2.
    EXPECT_TRUE(rig.probe(2).has("create failed " + std::to_string(int(ErrorCode::ServerFull))));
    EXPECT_EQ(rig.server->stats().rooms, 2u);
}

TEST_F(Budgets, AReaderThatFallsBehindIsDroppedAndTheOthersKeepUp) {
    joinRaw();
    RawPeer slow(rig);
    slow.run(50);
    slow.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    slow.run(100);
    ASSERT_NE(slow.last(Op::Joined), nullptr);
    // From here the slow peer reads nothing while the room talks.
    Message chatter = Message(Op::RaiseEvent)
                          .set(Key::Code, Value(int32_t(5)))
                          .set(Key::Content, Value(Bytes(4000, 7)))
                          .set(Key::Receivers, Value(int32_t(EventReceivers::All)));
    // 80 rounds of five events carry 1600000 bytes of content to each receiver, past the
    // 1048576-byte backlog allowed for a peer.
    for (int frame = 0; frame < 80; ++frame) {
        for (int i = 0; i < 5; ++i) raw->send(chatter);
        // The events go to the sender as well, so it has to keep reading or it would fall behind
        // like the slow peer.
        raw->run(16);
    }
    raw->run(200);
    // Ann, bob and the raw peer remain. The slow one was actor 4.
    EXPECT_EQ(rig.server->stats().playersInRooms, 3u);
    EXPECT_TRUE(rig.probe(0).has("player left 4"));
    bool logged = false;
    for (auto& l : rig.serverLog) logged |= l.find("not reading fast enough") != std::string::npos;
    EXPECT_TRUE(logged);
    expectHonestStay();
    // Bob gets all 400 events, so dropping the slow reader cost the others nothing.
    EXPECT_EQ(rig.probe(1).count("event 5 from 3 " + Value(Bytes(4000, 7)).debugString()), 400);
}

TEST(LobbyMemory, ALobbyNobodyIsInAnyMoreIsErased) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.settle();
    // Measured with ann's lobby already present, so the comparison at the end covers only the
    // lobbies added by the loop.
    size_t base = rig.server->stats().lobbies;
    for (int i = 0; i < 20; ++i) {
        // The peer sends its own Hello so that each round can use a different app version.
        RawPeer p(rig, false);
        p.send(Message(Op::Hello)
                   .set(Key::ProtocolVersion, Value(kProtocolVersion))
                   .set(Key::AppVersion, Value("v" + std::to_string(i)))
                   .set(Key::NickName, Value("x")));
        p.run(50);
        p.transport->disconnect(kServerPeer);
        // Runs on after the disconnect so that the relay can notice it before the next round.
        p.run(50);
    }
    EXPECT_EQ(rig.server->stats().lobbies, base);
    EXPECT_EQ(rig.server->stats().rooms, 1u);
}

// A fake relay that sends what the real one never should.
TEST(ClientDecoding, AnUndecodableMessageCostsOnlyThatMessageAndAnUnreadableFrameTheConnection) {
    LoopbackNetwork net;
    auto relay = net.listen("relay");
    ClientConfig config;
    // The client takes its time from the loopback network, so only pump moves its clock. The
    // network is declared before the client and outlives the reference held here.
    config.clockMs = [&] { return net.nowMs(); };
    RoomClient client(config);
    client.connect(net.connect("relay"));
    // Moves time on by five steps of 16 ms. Relay events are read and discarded, because the test
    // plays the relay by sending to peer 1 directly.
    auto pump = [&] {
        for (int i = 0; i < 5; ++i) {
            net.advance(16);
            TransportEvent ev;
            while (relay->poll(ev, 0)) {
            }
            client.service();
        }
    };
    pump();
    std::vector<uint8_t> frame;
    std::vector<uint8_t> bad = {uint8_t(Op::Event), 1, uint8_t(Key::Content), 0xee};  // unknown value tag
    AppendToFrame(frame, bad.data(), bad.size());
    // A good message follows the bad one in the same frame. A count of exactly one undecodable
    // message shows that this one was still read.
    auto welcome = EncodeMessage(Message(Op::Welcome).set(Key::ServerTime, Value(int32_t(5))));
    AppendToFrame(frame, welcome.data(), welcome.size());
    relay->send(1, Channel::Reliable, frame.data(), frame.size());
    pump();
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.trafficStats().messagesUndecodable, 1u);

    // Sent without AppendToFrame, so the framing itself is broken and there is no message boundary
    // from which to carry on.
    std::vector<uint8_t> unreadable = {0xff, 0xff, 0xff, 0x7f, 1};
    relay->send(1, Channel::Reliable, unreadable.data(), unreadable.size());
    pump();
    EXPECT_EQ(client.state(), ClientState::Disconnected);
    EXPECT_EQ(client.lastError(), ErrorCode::ProtocolError);
}

}  // namespace
