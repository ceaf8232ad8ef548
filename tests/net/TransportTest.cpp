// The loopback network's channel guarantees under bad conditions, and ENet on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/EnetTransport.h"
#include "net/LoopbackTransport.h"

using namespace orva::net;

namespace {

// Writes the lowest byte first, so 300 becomes 44, 1, 0, 0.
std::vector<uint8_t> Num(uint32_t n) {
    return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}
// Reads four bytes without looking at the size, so it is only for payloads made by the function
// above. The top byte is widened to unsigned before the shift, as shifting it as an int could run
// into the sign bit.
uint32_t Num(const std::vector<uint8_t>& d) {
    return d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
}

struct Pair {
    // Has to stay the first member: the server's initializer below already calls it, and members
    // are initialized in the order of their declaration.
    LoopbackNetwork net{11};
    std::unique_ptr<Transport> server = net.listen("s");
    std::unique_ptr<Transport> client;
    PeerId peer = 0;

    explicit Pair(LinkConditions c) {
        client = net.connect("s", c, c);
        TransportEvent ev;
        // Simulated time moves only through advance(), so the connection is made by stepping the
        // clock until the server reports a peer, for at most 1000 steps. Polling here also uses up
        // the Connected event, which later tests therefore don't see.
        for (int i = 0; i < 1000 && !peer; ++i) {
            net.advance(1);
            while (server->poll(ev)) peer = ev.peer;
        }
    }
    // Sends n numbered datagrams one per millisecond and returns what the server received in order.
    std::vector<uint32_t> pump(Channel ch, uint32_t n) {
        std::vector<uint32_t> got;
        TransportEvent ev;
        // The 5000 steps after the last send give delayed and repeated datagrams time to arrive.
        // With n = 500 the loop runs 5500 steps, none of which waits in real time.
        for (uint32_t t = 0; t < n + 5000; ++t) {
            if (t < n) {
                auto d = Num(t);
                client->send(kServerPeer, ch, d.data(), d.size());
            }
            net.advance(1);
            while (server->poll(ev))
                if (ev.kind == TransportEvent::Kind::Received) got.push_back(Num(ev.data));
        }
        return got;
    }
};

TEST(Loopback, ReliableChannelDeliversEverythingInOrderDespiteLoss) {
    Pair p({50, 20, 10, 0, 0});
    auto got = p.pump(Channel::Reliable, 500);
    ASSERT_EQ(got.size(), 500u);
    // Each number must equal its index, which rules out gaps, swaps and duplicates together.
    for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i);
    // Shows that datagrams really were lost and sent again; without that, the order above would
    // prove nothing about recovery.
    EXPECT_GT(p.net.counters().retransmitted, 0u);
}

TEST(Loopback, UnreliableChannelDropsButNeverDeliversOutOfOrder) {
    Pair p({50, 40, 10, 20, 0});
    auto got = p.pump(Channel::Unreliable, 1000);
    EXPECT_LT(got.size(), 1000u);
    EXPECT_GT(got.size(), 100u);  // sent every millisecond, so jitter makes many stale
    // Strictly increasing, so a datagram that arrives twice fails as well as one that arrives
    // late.
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);
}

// Each pair owns a network built with the same seed and is driven through the same steps, so the
// received numbers must match one for one. This is what makes a failure under loss repeatable.
TEST(Loopback, SameSeedSameRun) {
    Pair a({30, 30, 10, 10, 0}), b({30, 30, 10, 10, 0});
    EXPECT_EQ(a.pump(Channel::Unreliable, 300), b.pump(Channel::Unreliable, 300));
}

TEST(Loopback, DisconnectReachesTheOtherSideAfterPendingReliableData) {
    Pair p({20, 0, 0, 0, 0});
    auto d = Num(42);
    p.client->send(kServerPeer, Channel::Reliable, d.data(), d.size());
    // Follows the send with no step of the clock between, so the datagram is still on its way when
    // the link closes.
    p.client->disconnect(kServerPeer);
    // The closing side refuses new data at once, without waiting for the other side to hear of it.
    EXPECT_FALSE(p.client->send(kServerPeer, Channel::Reliable, d.data(), d.size()));
    std::vector<TransportEvent::Kind> kinds;
    TransportEvent ev;
    // The clock steps after each round of polling, so events are gathered in the order in which
    // they become available.
    for (int i = 0; i < 100; ++i, p.net.advance(1))
        while (p.server->poll(ev)) kinds.push_back(ev.kind);
    EXPECT_EQ(kinds, (std::vector<TransportEvent::Kind>{TransportEvent::Kind::Received,
                                                        TransportEvent::Kind::Disconnected}));
    // Once the server has seen the disconnect, its peer id no longer accepts data either.
    EXPECT_FALSE(p.server->send(p.peer, Channel::Reliable, d.data(), d.size()));
}

TEST(Loopback, ConnectingToNothingDisconnects) {
    LoopbackNetwork net;
    auto c = net.connect("nobody");
    TransportEvent ev;
    // The event is there without any step of the clock: a failed connection shows up as an event,
    // not as a null transport.
    ASSERT_TRUE(c->poll(ev));
    EXPECT_EQ(ev.kind, TransportEvent::Kind::Disconnected);
}

TEST(Enet, ExchangesOnBothChannelsOverLocalUdp) {
    std::string error;
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, which comes back through the last argument, so
    // parallel test runs don't collide.
    auto server = ListenEnet("127.0.0.1", 0, {}, &error, &port);
    ASSERT_TRUE(server) << error;
    auto client = ConnectEnet("127.0.0.1", port, &error);
    ASSERT_TRUE(client) << error;
    PeerId peer = 0;
    bool clientUp = false, gotReliable = false, gotUnreliable = false, echoed = false;
    // Limits the wait in real time, so a lost packet or a dead link ends in failed expectations
    // rather than a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TransportEvent ev;
    while (std::chrono::steady_clock::now() < deadline && !(gotReliable && gotUnreliable && echoed)) {
        while (server->poll(ev, 1)) {
            if (ev.kind == TransportEvent::Kind::Connected) peer = ev.peer;
            if (ev.kind != TransportEvent::Kind::Received) continue;
            (ev.channel == Channel::Reliable ? gotReliable : gotUnreliable) = true;
            // Answers on the reliable channel whichever channel the data came in on, so the echo
            // itself can't be dropped.
            server->send(peer, Channel::Reliable, ev.data.data(), ev.data.size());
        }
        server->flush();
        while (client->poll(ev, 1)) {
            if (ev.kind == TransportEvent::Kind::Connected) {
                clientUp = true;
                // Sending waits for the Connected event, because before it the client has no link
                // to the server.
                auto a = Num(1), b = Num(2);
                client->send(kServerPeer, Channel::Reliable, a.data(), a.size());
                client->send(kServerPeer, Channel::Unreliable, b.data(), b.size());
            }
            if (ev.kind == TransportEvent::Kind::Received) echoed = true;
        }
        client->flush();
    }
    EXPECT_TRUE(clientUp);
    EXPECT_TRUE(gotReliable);
    EXPECT_TRUE(gotUnreliable);
    EXPECT_TRUE(echoed);
}

// What the relay's backlog budget reads: bytes sent and not yet acknowledged, back to 0 once they are.
TEST(Enet, PendingBytesCountUntilThePeerHasThem) {
    std::string error;
    uint16_t port = 0;
    auto server = ListenEnet("127.0.0.1", 0, {}, &error, &port);
    ASSERT_TRUE(server) << error;
    auto client = ConnectEnet("127.0.0.1", port, &error);
    ASSERT_TRUE(client) << error;
    PeerId peer = 0;
    bool sent = false, sawPending = false;
    size_t received = 0;
    // Far larger than one UDP packet, so ENet has to split it and the bytes are acknowledged over
    // several packets.
    std::vector<uint8_t> blob(50000, 3);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TransportEvent ev;
    while (std::chrono::steady_clock::now() < deadline) {
        while (server->poll(ev, 1))
            if (ev.kind == TransportEvent::Kind::Connected) peer = ev.peer;
        if (peer && !sent) {
            sent = server->send(peer, Channel::Reliable, blob.data(), blob.size());
            // Read directly after the send and before any flush or poll, when nothing can have
            // been acknowledged, so the count must be exactly 50000.
            sawPending = server->pendingBytes(peer) == blob.size();
        }
        server->flush();
        while (client->poll(ev, 1))
            if (ev.kind == TransportEvent::Kind::Received) received += ev.data.size();
        client->flush();
        // Both conditions are needed: the client may hold all the bytes while the last
        // acknowledgement has yet to reach the server, which takes it in on a later poll.
        if (received == blob.size() && server->pendingBytes(peer) == 0) break;
    }
    EXPECT_TRUE(sawPending);
    EXPECT_EQ(received, blob.size());
    EXPECT_EQ(server->pendingBytes(peer), 0u);
}

TEST(Enet, BindingATakenPortFailsWithAReason) {
    std::string error;
    uint16_t port = 0;
    // Stays alive to the end of the test and so keeps the port occupied for the second attempt.
    auto first = ListenEnet("127.0.0.1", 0, {}, &error, &port);
    ASSERT_TRUE(first);
    auto second = ListenEnet("127.0.0.1", port, {}, &error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("cannot bind"), std::string::npos);
}

}  // namespace
