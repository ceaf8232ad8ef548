/*
 * Measures how a region pinger ranks relays, using an in-memory network whose clock moves only
 * when a test advances it. A helper builds relays with chosen latencies, creates a pinger whose
 * connections and clock come from that network, and steps everything in small frames until the
 * pinger is done. Results therefore depend on simulated time, not on the speed of the machine. One
 * test replaces the relay with a listener that sends wrong answers.
 */
#include <gtest/gtest.h>

#include <map>

#include "net/LoopbackTransport.h"
#include "net/client/RegionPinger.h"
#include "services/room/RoomServer.h"

using namespace orva;
using net::RegionPinger;

namespace {

// Relays at "relay-<region>"; each region's link has its own one-way latency. A region listed in
// `silent` has a listener that never answers; one in neither map has no listener at all.
struct Regions {
    // Declared first, so it outlives the listeners and relays that were created from it.
    net::LoopbackNetwork network;
    std::map<std::string, double> latencyMs;
    std::vector<std::unique_ptr<net::Transport>> listeners;
    std::vector<std::unique_ptr<room::RoomServer>> relays;

    void relay(const std::string& region, double latency) {
        latencyMs[region] = latency;
        listeners.push_back(network.listen("relay-" + region));
        // The relay works on the listener held by the pointer just stored. That object stays in
        // place when the vector grows, and it is destroyed after the relays.
        relays.push_back(std::make_unique<room::RoomServer>(*listeners.back()));
    }
    void silent(const std::string& region) {
        latencyMs[region] = 0;
        listeners.push_back(network.listen("relay-" + region));
    }

    // The lambdas capture this, so the pinger must not outlive the Regions object that made it.
    std::unique_ptr<RegionPinger> pinger(std::vector<std::string> regions, RegionPinger::Options o = {}) {
        return std::make_unique<RegionPinger>(
            std::move(regions),
            [this](const std::string& r) {
                net::LinkConditions link;
                // The count check keeps operator[] from adding an entry for an unknown region. The
                // same link is used in both directions, so 60 ms one way becomes a 120 ms round
                // trip.
                link.latencyMs = latencyMs.count(r) ? latencyMs[r] : 0;
                return network.connect("relay-" + r, link, link);
            },
            [this] { return network.nowMs(); }, o);
    }

    // Steps the network, relays and pinger in 5 ms frames until it is done or the limit passes.
    bool run(RegionPinger& p, double limitMs = 5000) {
        // The limit is simulated time: 5000 ms is at most 1000 frames. The pinger is checked
        // before the clock moves, so one that is already done costs no time.
        for (double t = 0; t < limitMs; t += 5) {
            for (auto& r : relays) r->update(static_cast<int64_t>(network.nowMs()));
            p.update();
            if (p.done()) return true;
            network.advance(5);
        }
        return false;
    }
};

}  // namespace

TEST(RegionPinger, PicksTheLowestPingAndReportsEveryRegion) {
    Regions net;
    net.relay("eu", 60);
    net.relay("us", 20);
    net.relay("asia", 100);
    auto p = net.pinger({"eu", "us", "asia"});
    ASSERT_TRUE(net.run(*p));
    EXPECT_EQ(p->best(), "us");
    ASSERT_EQ(p->results().size(), 3u);
    // Round trips are two latencies, quantised by the 5 ms frames.
    const int expected[] = {120, 40, 200};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(p->results()[i].reachable()) << p->results()[i].region;
        // The tolerance of 10 ms is two frames, which covers answers that wait for the next step
        // on either side.
        EXPECT_NEAR(p->results()[i].pingMs, expected[i], 10) << p->results()[i].region;
    }
}

TEST(RegionPinger, SkipsRegionsThatNeverAnswerOrCannotBeReached) {
    Regions net;
    net.silent("jp");  // listens, never answers: only the time-out ends it
    net.relay("eu", 80);
    RegionPinger::Options o;
    // Well below the 2000 ms given to run, so the silent region's time-out ends the test rather
    // than the step limit.
    o.timeoutMs = 500;
    auto p = net.pinger({"jp", "kr", "eu"}, o);  // kr: nobody listening
    ASSERT_TRUE(net.run(*p, 2000));
    EXPECT_FALSE(p->results()[0].reachable());
    EXPECT_FALSE(p->results()[1].reachable());
    EXPECT_TRUE(p->results()[2].reachable());
    EXPECT_EQ(p->best(), "eu");
    // Finding the text at position 0 makes this a prefix check; eu's measured ping follows and is
    // not fixed here.
    EXPECT_EQ(p->summary().find("jp unreachable, kr unreachable, eu "), 0u) << p->summary();
}

TEST(RegionPinger, TiesKeepTheGivenOrderAndNothingReachableGivesNoBest) {
    {
        Regions net;
        net.relay("sa", 30);
        net.relay("au", 30);
        auto p = net.pinger({"sa", "au"});
        ASSERT_TRUE(net.run(*p));
        EXPECT_EQ(p->best(), "sa");
        // The same two regions in reverse order give the other winner, so a tie is settled by list
        // position and not by name.
        auto q = net.pinger({"au", "sa"});
        ASSERT_TRUE(net.run(*q));
        EXPECT_EQ(q->best(), "au");
    }
    {
        Regions net;
        RegionPinger::Options o;
        o.timeoutMs = 100;
        auto p = net.pinger({"eu", "us"}, o);
        ASSERT_TRUE(net.run(*p));
        EXPECT_EQ(p->best(), "");
        auto none =
            std::make_unique<RegionPinger>(std::vector<std::string>{"eu"}, nullptr, [] { return 0.0; });
        // Without a connector there is nothing to wait for, so the pinger is done before any
        // update.
        EXPECT_TRUE(none->done());
        EXPECT_EQ(none->best(), "");
    }
}

// A relay that answers with a ClientTime the pinger never sent must not count as a round trip.
TEST(RegionPinger, IgnoresPongsItDidNotAskFor) {
    net::LoopbackNetwork network;
    auto server = network.listen("relay");
    net::LinkConditions link;
    link.latencyMs = 50;
    RegionPinger::Options o;
    // Answers need about 100 ms for the round trip, well within 400 ms, so the region is not
    // unreachable merely because they came late.
    o.timeoutMs = 400;
    RegionPinger p(
        {"eu"}, [&](const std::string&) { return network.connect("relay", link, link); },
        [&] { return network.nowMs(); }, o);
    // 200 frames of 5 ms give 1000 ms, enough for the 400 ms time-out to finish the pinger.
    for (int i = 0; i < 200 && !p.done(); ++i) {
        net::TransportEvent ev;
        while (server->poll(ev, 0)) {
            if (ev.kind != net::TransportEvent::Kind::Received) continue;
            net::Message pong(net::Op::Pong);
            pong.set(net::Key::ClientTime, net::Value(int32_t(123456)))
                .set(net::Key::ServerTime, net::Value(int32_t(0)));
            auto bytes = net::EncodeMessage(pong);
            std::vector<uint8_t> frame;
            net::AppendToFrame(frame, bytes.data(), bytes.size());
            server->send(ev.peer, net::Channel::Reliable, frame.data(), frame.size());
            // Each wrong pong is followed by bytes that did not come from the message encoder;
            // they must not count as an answer either.
            const uint8_t junk[] = {0xff, 0x01, 0x02};
            server->send(ev.peer, net::Channel::Reliable, junk, sizeof junk);
        }
        server->flush();
        p.update();
        network.advance(5);
    }
    ASSERT_TRUE(p.done());
    EXPECT_FALSE(p.results()[0].reachable());
}
