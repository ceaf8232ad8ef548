// Voice frames through the relay: the sender's room only, never kept, bounded per peer.
#include <gtest/gtest.h>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// Sends voice frames through a relay and counts what each client's probe recorded. Ann, bob and
// cat (clients 0 to 2) share one room while dan (3) sits in another, so one frame shows both who
// hears it and who must not. Frame fills its bytes with one tag value, which lets a test recognise
// the frame it sent. RoomClient sends the well-formed traffic, and RawPeer sends the floods and
// faulty messages.
Bytes Frame(uint8_t tag, size_t size = 40) { return Bytes(size, tag); }

class Voice : public ::testing::Test {
  protected:
    RoomRig rig;
    void SetUp() override {
        for (const char* n : {"ann", "bob", "cat", "dan"}) rig.add(n);
        rig.client(0).createRoom("arena", {});
        rig.settle();
        rig.client(1).joinRoom("arena");
        rig.client(2).joinRoom("arena");
        rig.client(3).createRoom("elsewhere", {});
        rig.settle();
    }
    // Counts from the start of the test and is never reset, so later checks compare with an
    // earlier count.
    size_t heard(size_t i) { return rig.probe(i).voices.size(); }
};

TEST_F(Voice, ReachesTheRoomOnlyStampedWithTheSenderAndIsNeverKept) {
    ASSERT_TRUE(rig.client(0).sendVoice(Frame(7)));
    rig.settle();
    for (size_t i : {1, 2}) {
        ASSERT_EQ(heard(i), 1u) << i;
        // The sender's number comes with the frame although sendVoice was given only the bytes.
        EXPECT_EQ(rig.probe(i).voices[0].first, rig.client(0).localPlayer()->actorNumber);
        EXPECT_EQ(rig.probe(i).voices[0].second, Frame(7));
    }
    EXPECT_EQ(heard(0), 0u);  // not echoed
    EXPECT_EQ(heard(3), 0u);  // another room
    RoomClient& late = rig.add("eve");
    late.joinRoom("arena");
    rig.settle();
    EXPECT_EQ(heard(4), 0u);  // nothing buffered for a late joiner
    // An empty frame and one a single byte over the limit are turned down by the client's own
    // call. Dan is in a room, so size is the only reason left.
    EXPECT_FALSE(rig.client(3).sendVoice(Bytes{}));
    EXPECT_FALSE(rig.client(3).sendVoice(Frame(1, size_t(kMaxVoiceFrameBytes) + 1)));
}

TEST_F(Voice, ListedTargetsHearItOnceHoweverOftenTheyAreListed) {
    const int32_t bob = rig.client(1).localPlayer()->actorNumber;
    const int32_t dan = rig.client(3).localPlayer()->actorNumber;  // not in the room
    // Bob is listed three times and hears one frame; cat shares the room but is not listed, so she
    // hears none.
    ASSERT_TRUE(rig.client(0).sendVoice(Frame(3), {bob, bob, bob, dan}));
    rig.settle();
    EXPECT_EQ(heard(1), 1u);
    EXPECT_EQ(heard(2), 0u);
    EXPECT_EQ(heard(3), 0u);
}

// The same rule for events: 200 entries that all name bob bring him one event.
TEST_F(Voice, AListedTargetGetsATargetedEventOnce) {
    const int32_t bob = rig.client(1).localPlayer()->actorNumber;
    RaiseEventOptions o;
    o.targetActors.assign(200, bob);
    rig.client(0).raiseEvent(9, Value(1), o);
    rig.settle();
    int events = 0;
    for (const auto& l : rig.probe(1).lines) events += l.rfind("event 9 from", 0) == 0;
    EXPECT_EQ(events, 1);
}

// Too much voice is thinned out, where too many ordinary messages end the connection. Of 400
// frames more than 300 must be dropped, and bob may hear between 1 and 40.
TEST_F(Voice, AFloodIsCutToTheVoiceRateWithoutDroppingAnyone) {
    RawPeer raw(rig);
    raw.run(100);
    raw.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    raw.run(200);
    for (int i = 0; i < 400; ++i) raw.send(Message(Op::Voice).set(Key::Data, Value(Frame(5))), Channel::Voice);
    raw.run(300);
    EXPECT_FALSE(raw.disconnected);
    const auto stats = rig.server->stats();
    EXPECT_GT(stats.droppedVoiceRate, 300u);
    EXPECT_LE(heard(1), 40u);
    EXPECT_GT(heard(1), 0u);
    // Honest talk goes on once the burst is spent.
    const size_t before = heard(2);
    // The count was taken before this pause, so a flood frame arriving late would break the exact
    // check below.
    rig.run(500);
    ASSERT_TRUE(rig.client(0).sendVoice(Frame(8)));
    rig.settle();
    EXPECT_EQ(heard(2), before + 1);
    EXPECT_TRUE(rig.client(1).inRoom());
}

// Each case needs a fresh peer, since the one before was dropped. It joins the room first, so a
// frame let through would reach bob.
TEST_F(Voice, WhatNoHonestClientSendsDropsOnlyTheSender) {
    struct Case {
        const char* what;
        Message m;
        Channel ch;
    };
    // The wrong-channel cases carry small, ordinary frames, so the channel is their only fault.
    const Case cases[] = {
        {"oversized frame", Message(Op::Voice).set(Key::Data, Value(Frame(1, size_t(kMaxVoiceFrameBytes) + 1))),
         Channel::Voice},
        {"voice on the state channel", Message(Op::Voice).set(Key::Data, Value(Frame(1))), Channel::Unreliable},
        {"voice on the reliable channel", Message(Op::Voice).set(Key::Data, Value(Frame(1))), Channel::Reliable},
        {"state on the voice channel",
         Message(Op::State).set(Key::ViewId, Value(int32_t(1001))).set(Key::Data, Value(Frame(1))), Channel::Voice},
        {"too many targets",
         Message(Op::Voice).set(Key::Data, Value(Frame(1))).set(Key::Targets, Value(ValueArray(65, Value(int32_t(2))))),
         Channel::Voice},
    };
    for (const Case& c : cases) {
        RawPeer raw(rig);
        raw.run(100);
        raw.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
        raw.run(200);
        raw.send(c.m, c.ch);
        raw.run(300);
        EXPECT_TRUE(raw.disconnected) << c.what;
    }
    // Not one of the faulty frames was passed on before its sender was dropped, so ann's frame
    // below is the first bob hears.
    EXPECT_EQ(heard(1), 0u);
    ASSERT_TRUE(rig.client(0).sendVoice(Frame(2)));
    rig.settle();
    EXPECT_EQ(heard(1), 1u);
}

}  // namespace
