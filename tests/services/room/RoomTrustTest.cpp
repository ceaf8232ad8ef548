// What the relay does with peers that lie, flood or send garbage: refuse, drop, and keep the room going.
#include <gtest/gtest.h>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// Sends false, malformed and excessive messages to a relay and checks that only their sender pays
// for them. Each test starts from the same room: ann creates it as actor 1, bob joins as actor 2,
// and ann owns one view. A RawPeer then sends hand-built messages, and the tests read the answers
// it got, the lines the probes of ann and bob recorded, and the relay's log or stats. Sends take
// effect over the following run or settle, so the checks come after one.
class Trust : public ::testing::Test {
  protected:
    RoomRig rig;
    int32_t annView = 0;

    // The order fixes numbers the tests rely on: the creator is actor 1 and bob actor 2, so a raw
    // peer joining next is actor 3. Each settle lets a step finish before the next needs it, as
    // bob can join only a room that exists.
    void SetUp() override {
        rig.add("ann");
        rig.add("bob");
        rig.client(0).createRoom("arena", {});
        rig.settle();
        rig.client(1).joinRoom("arena");
        rig.settle();
        annView = rig.client(0).allocateViewId();
        rig.client(0).instantiate(annView, "Player", {}, {});
        rig.settle();
    }

    // The room still works for its honest members.
    void expectRoomCarriesOn() {
        // Others leaves out the caller, so the proof is read from bob's probe; "from 1" is ann's
        // actor number.
        rig.client(0).rpc(annView, "Still", {}, RpcTarget::Others);
        rig.settle();
        EXPECT_TRUE(rig.probe(1).has("rpc " + std::to_string(annView) + " Still from 1"));
    }
};

// The relay has two ways to defeat a false claim here: it passes the message on under the sender's
// real number, or it refuses it. Neither costs the peer its connection.
TEST_F(Trust, SpoofedSenderIsImpossible) {
    RawPeer raw(rig);
    raw.run(100);
    raw.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    raw.run(100);
    ASSERT_NE(raw.last(Op::Joined), nullptr);
    int32_t me = raw.last(Op::Joined)->find(Key::ActorNr)->asInt();
    // The expected lines below spell out "from 3", so the test stops here if the number differs.
    ASSERT_EQ(me, 3);

    // Claims to be ann in every message that names a sender.
    raw.send(Message(Op::Rpc)
                 .set(Key::ViewId, Value(annView))
                 .set(Key::Method, Value("SyncDamage"))
                 .set(Key::Target, Value(int32_t(RpcTarget::Others)))
                 .set(Key::Sender, Value(int32_t(1))));
    raw.send(Message(Op::RaiseEvent).set(Key::Code, Value(int32_t(101))).set(Key::Sender, Value(int32_t(1))));
    raw.send(Message(Op::SetProperties)
                 .set(Key::ActorNr, Value(int32_t(1)))
                 .set(Key::Properties, Value(ValueTable{{"Kills", Value(int32_t(99))}})));
    // State names no sender; the false claim is writing to a view that ann owns. It goes
    // unreliably, the way state normally travels, so the channel is not what stops it.
    raw.send(Message(Op::State).set(Key::ViewId, Value(annView)).set(Key::Data, Value(Bytes{6, 6, 6})),
             Channel::Unreliable);
    raw.send(Message(Op::Destroy).set(Key::ViewId, Value(annView)));
    raw.send(Message(Op::Instantiate)
                 .set(Key::ViewId, Value(1500))
                 .set(Key::Template, Value("Fake")));  // ann's range
    raw.send(Message(Op::RemoveActor).set(Key::ActorNr, Value(int32_t(1))));  // only the master removes
    raw.run(300);

    // Ann is checked as well as bob, because Others sent by actor 3 reaches them both. The owner
    // check also proves that the Destroy left ann's view in place.
    for (size_t i : {0u, 1u}) {
        Probe& p = rig.probe(i);
        EXPECT_TRUE(p.has("rpc " + std::to_string(annView) + " SyncDamage from 3")) << i;
        EXPECT_FALSE(p.has("rpc " + std::to_string(annView) + " SyncDamage from 1")) << i;
        EXPECT_TRUE(p.has("event 101 from 3 null")) << i;
        EXPECT_FALSE(p.hasPrefix("player props 1")) << i;
        EXPECT_TRUE(p.states.empty()) << i;
        EXPECT_FALSE(p.hasPrefix("instantiate 1500")) << i;
        EXPECT_EQ(rig.client(i).ownerOf(annView), 1) << i;
    }
    // Of the seven messages, the RPC and the event are passed on as actor 3, four are refused, and
    // the state is dropped with no NotAllowed answer.
    int notAllowed = 0;
    for (auto& m : raw.received)
        if (m.op == Op::OperationFailed && m.find(Key::Code)->asInt() == int(ErrorCode::NotAllowed))
            ++notAllowed;
    EXPECT_EQ(notAllowed, 4);  // properties, destroy, instantiate, removal
    EXPECT_NE(rig.client(1).player(1), nullptr);
    EXPECT_FALSE(raw.disconnected);
}

// Each malformed input drops only the peer that sent it, with a reason the relay logs.
TEST_F(Trust, GarbageDropsThePeerAndTheRoomCarriesOn) {
    // Encodes a message and adds its length, so the fault lies in the message itself and not in
    // its framing.
    auto frame = [](Message m) {
        auto b = EncodeMessage(m);
        std::vector<uint8_t> f;
        AppendToFrame(f, b.data(), b.size());
        return f;
    };
    struct Case {
        const char* name;
        // False keeps the RawPeer from introducing itself, which makes the case's frame its first
        // message.
        bool hello;
        std::vector<uint8_t> frame;
        Channel channel;
        // Text expected in the relay's log line about the drop.
        const char* logged;
    };
    // 71,680 bytes, refused for the size of the datagram and not for what it holds.
    std::vector<uint8_t> huge(70 * 1024, 1);
    // The short handwritten frames read as length, operation, parameter count, parameters. For
    // example, {2, 200, 0} is two bytes long: operation 200 with no parameters. The one starting
    // with 3 promises four parameters with a single byte left, and the one starting with 4
    // announces a float and ends before its value.
    std::vector<Case> cases = {
        {"random bytes", true, {0xff, 0xff, 0xff, 0x7f, 1, 2}, Channel::Reliable, "bad message length"},
        {"unknown op", true, {2, 200, 0}, Channel::Reliable, "unknown operation"},
        {"parameter count beyond input",
         true,
         {3, uint8_t(Op::Rpc), 4, uint8_t(Key::ViewId)},
         Channel::Reliable,
         "bad parameter count"},
        {"truncated value",
         true,
         {4, uint8_t(Op::Rpc), 1, uint8_t(Key::ViewId), uint8_t(ValueType::Float)},
         Channel::Reliable,
         "truncated"},
        {"oversized datagram", true, huge, Channel::Reliable, "datagram of"},
        {"before hello", false, frame(Message(Op::JoinLobby)), Channel::Reliable,
         "first message must be Hello"},
        {"server operation", true, frame(Message(Op::Welcome)), Channel::Reliable, "not a client operation"},
        {"a client redirecting", true,
         frame(Message(Op::Redirect)
                   .set(Key::Address, Value("elsewhere:1"))
                   .set(Key::Operation, Value(int32_t(Op::JoinRoom)))),
         Channel::Reliable, "not a client operation"},
        {"redirect hops past the cap", true,
         frame(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")).set(Key::Hops, Value(int32_t(9)))),
         Channel::Reliable, "redirect hops 9 out of range 0..3"},
        {"wrong parameter type", true,
         frame(Message(Op::Rpc).set(Key::ViewId, Value("x")).set(Key::Method, Value("m"))), Channel::Reliable,
         "has type string"},
        {"reliable op on unreliable channel", true, frame(Message(Op::JoinLobby)), Channel::Unreliable,
         "unreliably"},
        // Each refusal names its own fault, not a parameter it never looked at.
        {"nick name beyond the bound", true,
         frame(Message(Op::SetNickName).set(Key::NickName, Value(std::string(200, 'n')))), Channel::Reliable,
         "nick name of 200 bytes (limit 128)"},
        {"event code out of range", true, frame(Message(Op::RaiseEvent).set(Key::Code, Value(int32_t(300)))),
         Channel::Reliable, "event code 300 out of range 0..255"},
        {"call target out of range", true,
         frame(Message(Op::Rpc)
                   .set(Key::ViewId, Value(int32_t(1)))
                   .set(Key::Method, Value("m"))
                   .set(Key::Target, Value(int32_t(99)))),
         Channel::Reliable, "call target 99 out of range 0..5"},
        {"second hello", true,
         frame(Message(Op::Hello)
                   .set(Key::ProtocolVersion, Value(kProtocolVersion))
                   .set(Key::AppVersion, Value("1"))),
         Channel::Reliable, "Hello"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases expect the same reason, so a line left from an earlier case could pass for
        // this one's.
        rig.serverLog.clear();
        RawPeer raw(rig, c.hello);
        raw.run(100);
        raw.sendRaw(c.frame, c.channel);
        raw.run(200);
        EXPECT_TRUE(raw.disconnected);
        // The peer is told with a Bye before it is cut off, even when it never said Hello.
        ASSERT_NE(raw.last(Op::Bye), nullptr);
        bool logged = false;
        // Both texts must be in one line, which ties the reason to the drop.
        for (auto& l : rig.serverLog)
            logged |= l.find("disconnected: ") != std::string::npos && l.find(c.logged) != std::string::npos;
        EXPECT_TRUE(logged) << (rig.serverLog.empty() ? "" : rig.serverLog.back());
    }
    expectRoomCarriesOn();
    // The raw peers were dropped without entering a room, so ann and bob are the two counted.
    EXPECT_EQ(rig.server->stats().playersInRooms, 2u);
}

// The peer joins first, so that the room has to notice its removal. Each Ping is a valid message,
// which leaves their number as the only ground for the drop.
TEST_F(Trust, FloodingPeerIsDroppedForRate) {
    RawPeer raw(rig);
    raw.run(100);
    raw.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    raw.run(100);
    for (int i = 0; i < 2000; ++i) raw.send(Message(Op::Ping).set(Key::ClientTime, Value(int32_t(i))));
    raw.run(200);
    ASSERT_NE(raw.last(Op::Bye), nullptr);
    EXPECT_EQ(raw.last(Op::Bye)->find(Key::Code)->asInt(), int(ErrorCode::RateExceeded));
    rig.settle();
    EXPECT_TRUE(rig.probe(0).has("player left 3"));
    expectRoomCarriesOn();
}

// A wrong protocol version ends the connection, while another app version is accepted but kept
// apart: joining an existing room by its name is answered as if there were no such room.
TEST_F(Trust, OtherProtocolVersionIsRefusedAndOtherAppVersionsNeverMeet) {
    RawPeer old(rig, true, kProtocolVersion + 1);
    old.run(200);
    ASSERT_NE(old.last(Op::Bye), nullptr);
    EXPECT_EQ(old.last(Op::Bye)->find(Key::Code)->asInt(), int(ErrorCode::VersionMismatch));
    EXPECT_TRUE(old.disconnected);

    RoomClient& v2 = rig.add("newer", "2");
    v2.joinRoom("arena");
    rig.settle();
    EXPECT_TRUE(rig.probe(2).has("join failed " + std::to_string(int(ErrorCode::GameNotFound))));
}

// Written out raw, this nick name would start a second log line that reads like a real room
// closing. Each log entry must therefore stay free of line breaks, and the room must still be
// open.
TEST_F(Trust, PeerNamesCannotForgeLogLines) {
    RawPeer raw(rig, false);
    raw.send(Message(Op::Hello)
                 .set(Key::ProtocolVersion, Value(kProtocolVersion))
                 .set(Key::AppVersion, Value("1"))
                 .set(Key::NickName, Value("eve\nroom closed: arena")));
    raw.run(100);
    for (auto& l : rig.serverLog) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    EXPECT_TRUE(rig.server->stats().rooms == 1u);
}

// The peer sends nothing that could be faulted, so only the passing of time can drop it. The run
// has to outlast the relay's hello timeout.
TEST_F(Trust, SilentPeerIsDroppedAfterHelloTimeout) {
    RawPeer silent(rig, false);
    silent.run(11000);
    EXPECT_TRUE(silent.disconnected);
}

}  // namespace
