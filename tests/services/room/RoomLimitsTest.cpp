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
    Value v(int32_t(1));
    for (int i = 0; i < levels; ++i) v = Value(ValueArray{v});
    return v;
}

// A buffered call on a scene view whose encoding is exactly `bytes` long.
Message RpcOfSize(size_t bytes) {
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
    size_t tail = bytes - base;
    Message m = make(tail);
    while (EncodeMessage(m).size() > bytes) m = make(--tail);  // the length varint may have grown
    return m;
}

class RelayOutput : public ::testing::Test {
  protected:
    RoomRig rig{{}, 7, Unthrottled()};
    std::unique_ptr<RawPeer> raw;

    void SetUp() override {
        rig.add("ann").createRoom("arena", {});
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
        rig.runUntil([&] { return c.inRoom(); });
        rig.settle();
        return c;
    }

    // Connected, in the room, and never handed anything it could not decode.
    void expectHonestStay() {
        for (size_t i = 0; i < rig.clients.size(); ++i) {
            SCOPED_TRACE(rig.client(i).nickName());
            EXPECT_TRUE(rig.client(i).inRoom());
            EXPECT_EQ(rig.client(i).trafficStats().messagesUndecodable, 0u);
            EXPECT_FALSE(rig.probe(i).hasPrefix("disconnected"));
        }
    }
};

TEST_F(RelayOutput, SixHundredEmptyEventsInTwoFramesAreSplitAtTheMessageCap) {
    joinRaw();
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
    size_t cap = RelayInboundLimits().maxMessageBytes;
    raw->send(RpcOfSize(cap));
    raw->run(200);
    EXPECT_FALSE(raw->disconnected);
    RoomClient& cid = lateJoiner();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.probe(i).count("rpc 1 Big from 3"), 1) << i;

    raw->send(RpcOfSize(cap + 1));
    raw->run(200);
    EXPECT_TRUE(raw->disconnected);
    ASSERT_NE(raw->last(Op::Bye), nullptr);
    EXPECT_EQ(raw->last(Op::Bye)->find(Key::Reason)->asString().rfind("message too large", 0), 0u);
    expectHonestStay();
    EXPECT_TRUE(cid.inRoom());
}

TEST_F(RelayOutput, PropertiesNestedToTheInboundDepthSurviveEveryWrapping) {
    int deepest = RelayInboundLimits().values.maxDepth - 1;  // levels below the property value itself
    joinRaw({{"deep", Nested(deepest)}});                    // ActorJoined wraps it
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
        const Player* p = rig.client(i).player(3);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->customProperties.at("deep"), Nested(deepest)) << i;
        EXPECT_EQ(p->customProperties.at("deeper"), Nested(deepest)) << i;
        EXPECT_EQ(rig.client(i).room()->customProperties.at("deep"), Nested(deepest)) << i;
    }

    raw->send(Message(Op::SetProperties)
                  .set(Key::ActorNr, Value(int32_t(3)))
                  .set(Key::Properties, Value(ValueTable{{"too deep", Nested(deepest + 1)}})));
    raw->run(200);
    EXPECT_TRUE(raw->disconnected);
    expectHonestStay();
}

TEST_F(RelayOutput, LargeRoomAndPlayerTablesReachLateJoinersOverSeveralPages) {
    joinRaw();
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
    EXPECT_EQ(rig.probe(2).count("joined"), 1);
    EXPECT_EQ(cid.players().size(), 4u);
}

TEST_F(RelayOutput, ThousandsOfEmptyRoomsArePagedIntoTheRoomList) {
    RoomClient& watcher = rig.add("watcher");
    watcher.joinLobby();
    rig.settle();
    RawPeer hostile(rig);
    hostile.run(50);
    ValueTable options{{"EmptyRoomTtlMs", Value(int32_t(300000))}};
    const int rooms = 1140;
    for (int i = 0; i < rooms; ++i) {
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
    for (int i = 0; i < 4; ++i) raw->sendRaw(FrameOf(std::vector<Message>(500, call)));
    raw->run(300);
    lateJoiner();
    expectHonestStay();
    EXPECT_EQ(rig.probe(2).count("rpc 1 Tick from 3"), 2000);
}

// A fake relay that sends what the real one never should.
TEST(ClientDecoding, AnUndecodableMessageCostsOnlyThatMessageAndAnUnreadableFrameTheConnection) {
    LoopbackNetwork net;
    auto relay = net.listen("relay");
    ClientConfig config;
    config.clockMs = [&] { return net.nowMs(); };
    RoomClient client(config);
    client.connect(net.connect("relay"));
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
    auto welcome = EncodeMessage(Message(Op::Welcome).set(Key::ServerTime, Value(int32_t(5))));
    AppendToFrame(frame, welcome.data(), welcome.size());
    relay->send(1, Channel::Reliable, frame.data(), frame.size());
    pump();
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.trafficStats().messagesUndecodable, 1u);

    std::vector<uint8_t> unreadable = {0xff, 0xff, 0xff, 0x7f, 1};
    relay->send(1, Channel::Reliable, unreadable.data(), unreadable.size());
    pump();
    EXPECT_EQ(client.state(), ClientState::Disconnected);
    EXPECT_EQ(client.lastError(), ErrorCode::ProtocolError);
}

}  // namespace
