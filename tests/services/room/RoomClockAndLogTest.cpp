// The relay's clock across its wraps, the smoothed ping, and what the relay writes to its log.
#include <gtest/gtest.h>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

orva::room::RoomServerConfig StartingAt(int64_t clockMs) {
    orva::room::RoomServerConfig c;
    c.clockStartMs = clockMs;
    return c;
}

// A round started just before a wrap reads the same elapsed time on every peer after it, including a
// peer that joined after the wrap.
TEST(ServerClock, RoundClockIsRightAcrossEveryWrap) {
    struct Case {
        const char* name;
        int64_t startMs;
    };
    const int64_t soon = 3000;
    for (Case c : {Case{"round clock period", RoomClient::kServerClockPeriodMs - soon},
                   Case{"signed 32 bits", (int64_t(1) << 31) - soon},
                   Case{"unsigned 32 bits", (int64_t(1) << 32) - soon},
                   Case{"64 bits, far on", (int64_t(5) << 32) + RoomClient::kServerClockPeriodMs - soon}}) {
        SCOPED_TRACE(c.name);
        RoomRig rig({}, 7, StartingAt(c.startMs));
        RoomClient& ann = rig.add("ann");
        ann.createRoom("arena", {});
        rig.add("bob").joinRoom("arena");
        rig.run(1500);  // a few pings settle the clock estimate
        double roundStart = ann.serverTime();
        int64_t annBefore = ann.serverTimeMs();
        rig.run(6000);
        RoomClient& cid = rig.add("cid");
        cid.joinRoom("arena");
        rig.run(1500);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(RoomClient::ServerClockElapsed(rig.client(i).serverTime(), roundStart), 7.5, 0.1)
                << i;
        EXPECT_NEAR(static_cast<double>(ann.serverTimeMs() - annBefore), 7500, 100);
        EXPECT_NEAR(static_cast<double>(cid.serverTimeMs() % RoomClient::kServerClockPeriodMs),
                    static_cast<double>(ann.serverTimeMs() % RoomClient::kServerClockPeriodMs), 50);
    }
}

TEST(ServerClock, ElapsedTakesTheShortWayRound) {
    double period = RoomClient::kServerClockPeriodMs / 1000.0;
    EXPECT_NEAR(RoomClient::ServerClockElapsed(2.0, period - 3.0), 5.0, 1e-6);
    EXPECT_NEAR(RoomClient::ServerClockElapsed(period - 3.0, 2.0), -5.0, 1e-6);
    EXPECT_NEAR(RoomClient::ServerClockElapsed(100.0, 40.0), 60.0, 1e-6);
}

// With 100 ms each way and 5% loss a ping that was retransmitted reads 400 ms and more; the smoothed
// one stays near the real 200 ms round trip for the whole session.
TEST(Ping, SmoothedPingStaysNearTheRoundTripUnderLoss) {
    LinkConditions link;
    link.latencyMs = 100;
    link.lossPercent = 5;
    RoomRig rig(link, 11);
    RoomClient& ann = rig.add("ann");
    rig.run(5000);
    int lowest = 1 << 30, highest = 0;
    for (int s = 0; s < 60; ++s) {
        rig.run(1000);
        lowest = std::min(lowest, ann.pingMs());
        highest = std::max(highest, ann.pingMs());
    }
    EXPECT_GE(lowest, 180);
    EXPECT_LE(highest, 300);
    EXPECT_LT(ann.pingDeviationMs(), 60);
}

TEST(RelayLog, RepeatedLinesOfOnePeerAreCappedAndCounted) {
    orva::room::RoomServerConfig config;
    config.messagesPerSecond = config.messageBurst = 1e6;
    RoomRig rig({}, 7, config);
    RawPeer noisy(rig);
    noisy.run(50);
    for (int i = 0; i < 500; ++i) {
        noisy.send(Message(Op::CreateRoom).set(Key::RoomName, Value("r" + std::to_string(i))));
        noisy.send(Message(Op::LeaveRoom));
        noisy.send(Message(Op::LeaveRoom));  // refused: not in a room
    }
    noisy.run(2000);
    EXPECT_EQ(rig.server->stats().refused, 500u);
    // The operator's figures say why: every refusal was "not in room".
    EXPECT_EQ(rig.server->stats().refusedBy[size_t(orva::net::ErrorCode::NotInRoom)], 500u);
    EXPECT_GT(rig.server->stats().bytesIn, 0u);
    EXPECT_GT(rig.server->stats().bytesOut, 0u);
    size_t lines = rig.serverLog.size();
    EXPECT_LT(lines, 40u);
    EXPECT_GT(rig.server->stats().logLinesSuppressed, 1900u);
    // A line of the next window, and the peer's leaving, say how many were held back.
    noisy.run(10000);
    noisy.send(Message(Op::LeaveRoom));
    noisy.run(100);
    noisy.transport->disconnect(kServerPeer);
    noisy.run(100);
    bool counted = false, summed = false;
    for (auto& l : rig.serverLog) {
        counted |=
            l.find("refused") != std::string::npos && l.find("similar lines suppressed") != std::string::npos;
        summed |= l.find("(raw): ") != std::string::npos &&
                  l.find(" similar lines suppressed") != std::string::npos;
    }
    EXPECT_TRUE(counted);
    EXPECT_TRUE(summed);
}

TEST(RelayLog, APeerThatVanishesIsLoggedAsTimedOutAndLeavesTheRoom) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.settle();
    RawPeer ghost(rig);
    ghost.run(50);
    ghost.send(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    ghost.run(100);
    rig.net.vanish(*ghost.transport, 5000);
    rig.run(6000);
    bool logged = false;
    for (auto& l : rig.serverLog) logged |= l.find("(raw) timed out in room arena") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(rig.probe(0).has("player left 2"));
}

}  // namespace
