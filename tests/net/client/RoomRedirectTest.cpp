// Relay nodes of one region sharing a directory: one lobby across nodes, joins and creates redirected
// to the node that hosts the room, and a client that follows redirects only as far as it should.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/services/room/RoomRig.h"
#include "tests/support/LatchedDirectory.h"
#include "tests/support/NetCluster.h"
#include "tests/support/Wait.h"

using namespace orva;
using namespace orva::net;
using orva::test::NetCluster;
using orva::test::NetClusterOptions;
using orva::test::Probe;

namespace {

NetClusterOptions Nodes(size_t nodes, size_t worlds) {
    NetClusterOptions o;
    o.nodes = nodes;
    o.worlds = worlds;
    return o;
}

bool Logged(const NetCluster& c, const std::string& part) {
    for (auto& l : c.serverLog())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// A peer that speaks the protocol by hand, for what no honest client sends.
struct RawPeer {
    std::unique_ptr<Transport> link;
    std::vector<Message> got;
    bool connected = false, dropped = false;
    RawPeer(LoopbackNetwork& network, const std::string& address) : link(network.connect(address)) {}
    static Message Hello(const std::string& user) {
        return Message(Op::Hello)
            .set(Key::ProtocolVersion, Value(kProtocolVersion))
            .set(Key::AppVersion, Value("1"))
            .set(Key::UserId, Value(user));
    }
    void send(const std::vector<Message>& ms) {
        std::vector<uint8_t> frame;
        for (auto& m : ms) {
            auto b = EncodeMessage(m);
            AppendToFrame(frame, b.data(), b.size());
        }
        link->send(kServerPeer, Channel::Reliable, frame.data(), frame.size());
    }
    void pump() {
        TransportEvent ev;
        while (link->poll(ev, 0)) {
            connected |= ev.kind == TransportEvent::Kind::Connected;
            dropped |= ev.kind == TransportEvent::Kind::Disconnected;
            std::vector<FrameSlice> slices;
            if (ev.kind != TransportEvent::Kind::Received ||
                !SplitFrame(ev.data.data(), ev.data.size(), slices, nullptr))
                continue;
            for (auto& sl : slices) {
                Message m;
                if (DecodeMessage(sl.data, sl.size, m, nullptr)) got.push_back(std::move(m));
            }
        }
    }
    size_t failures(ErrorCode code) const {
        size_t n = 0;
        for (auto& m : got) n += m.op == Op::OperationFailed && m.find(Key::Code)->asInt() == int32_t(code);
        return n;
    }
    size_t answers(Op op) const {
        size_t n = 0;
        for (auto& m : got) n += m.op == op;
        return n;
    }
    const Message* first(Op op) const {
        for (auto& m : got)
            if (m.op == op) return &m;
        return nullptr;
    }
};

struct Watched {
    Probe probe;
    RoomClient& client;
    Watched(RoomClient& c) : client(c) { client.addCallbackTarget(&probe); }
    ~Watched() { client.removeCallbackTarget(&probe); }
};

// Worlds 1 and 2 (on nodes 1 and 2) each create a room there, and a heartbeat passes.
struct ThreeNodes : ::testing::Test {
    NetCluster c{Nodes(3, 4)};  // world 3 starts on node 0 too
    void SetUp() override {
        c.Step(int(2.5f * 60));  // two heartbeats: every node has read every load, so each create stays home
        c.client(1).createRoom("b-room", {});
        c.client(2).createRoom("c-room", {});
        ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom() && c.client(2).inRoom(); }));
        ASSERT_EQ(c.server(1).stats().rooms, 1u);
        ASSERT_EQ(c.server(2).stats().rooms, 1u);
        c.Step(int(1.5f * 60));
    }
};

TEST_F(ThreeNodes, ALobbyOnOneNodeListsEveryNodesRoomsAndCountsAndAJoinIsRedirected) {
    Watched joiner(c.client(3));
    ASSERT_TRUE(c.client(3).joinRoom("c-room"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(3).inRoom(); }));
    EXPECT_EQ(joiner.probe.lines, (std::vector<std::string>{"joined"})) << "the game sees one join";
    EXPECT_TRUE(Logged(c, "redirected to node n2 (relay2)"));

    // Both members of c-room agree on the room, and a property set on one reaches the other.
    c.client(2).setRoomProperties({{"round", Value(int32_t(3))}});
    c.Settle();
    for (size_t w : {2, 3}) {
        SCOPED_TRACE(w);
        auto* room = c.client(w).room();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->name, "c-room");
        EXPECT_EQ(room->players.size(), 2u);
        EXPECT_EQ(room->masterActor, c.client(2).room()->masterActor);
        EXPECT_EQ(room->customProperties.at("round").asInt(), 3);
    }
    EXPECT_EQ(c.server(2).stats().playersInRooms, 2u);

    ASSERT_TRUE(c.client(0).joinLobby());
    ASSERT_TRUE(c.StepUntil(
        [&] {
            auto& list = c.client(0).roomList();
            return list.count("b-room") && list.count("c-room") && list.at("c-room").playerCount == 2;
        },
        5));
    EXPECT_EQ(c.client(0).roomList().at("b-room").playerCount, 1);
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).lobbyStatistics().playersInRooms == 3; }, 5));
    EXPECT_EQ(c.client(0).lobbyStatistics().rooms, 2);
    EXPECT_EQ(c.client(0).lobbyStatistics().players, 4);
}

TEST_F(ThreeNodes, AFriendOnAnotherNodeIsFoundOnlineInTheirRoom) {
    Watched asker(c.client(0));
    c.client(0).findFriends({"Player2", "Player4", "Nobody"});
    ASSERT_TRUE(c.StepUntil([&] { return !asker.probe.lines.empty(); }, 5));
    EXPECT_EQ(asker.probe.lines,
              (std::vector<std::string>{"friend Player2 online b-room", "friend Player4 online ",
                                        "friend Nobody offline "}));
}

// The lobby refreshes friends now and then; a join sent while a look-up is out must still go through.
TEST_F(ThreeNodes, AJoinSentWhileAFriendLookUpWaitsOnTheDirectoryGoesThrough) {
    Watched asker(c.client(3));
    c.client(3).findFriends({"Player2"});
    c.client(3).joinRoom("b-room");
    ASSERT_TRUE(c.StepUntil([&] { return c.client(3).inRoom(); }, 5));
    EXPECT_EQ(c.client(3).room()->name, "b-room");
    EXPECT_FALSE(Logged(c, "a request is pending"));
}

TEST_F(ThreeNodes, ARandomJoinFindsARoomOnAnotherNodeAndAMissingRoomFailsOnce) {
    Watched joiner(c.client(0));
    ASSERT_TRUE(c.client(0).joinRoom("no-such-room"));
    ASSERT_TRUE(c.StepUntil([&] { return !joiner.probe.lines.empty(); }, 5));
    EXPECT_EQ(joiner.probe.lines,
              (std::vector<std::string>{"join failed " + std::to_string(int(ErrorCode::GameNotFound))}));
    joiner.probe.lines.clear();
    ASSERT_TRUE(c.client(0).joinRandomRoom());
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }, 5));
    EXPECT_EQ(joiner.probe.lines, (std::vector<std::string>{"joined"}));
    std::string name = c.client(0).room()->name;
    EXPECT_TRUE(name == "b-room" || name == "c-room") << name;
}

TEST_F(ThreeNodes, ANodeThatStopsHeartbeatingLeavesEveryListWithinItsTimeToLive) {
    ASSERT_TRUE(c.client(0).joinLobby());
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).roomList().count("c-room") > 0; }, 5));
    c.StopHeartbeat(2, false);
    double stoppedAtMs = c.network().nowMs();
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).roomList().count("c-room") == 0; }, 10));
    // The ttl, then at most one heartbeat of the nodes that saw it go and one lobby update.
    EXPECT_LE(c.network().nowMs() - stoppedAtMs, 5000 + 1000 + 300);
    EXPECT_EQ(c.client(0).roomList().count("b-room"), 1u);
    EXPECT_EQ(c.directory()->nodes("local").size(), 2u);
}

// A peer that floods joins of rooms nowhere gets one directory look-up at a time, the rest refused; a
// Redirect it sends is a server operation and drops it; the honest players' joins go on.
TEST_F(ThreeNodes, AHostilePeerGetsOneDirectoryRequestAtATimeAndCannotRedirect) {
    RawPeer raw(c.network(), "relay");
    ASSERT_TRUE(c.StepUntil([&] {
        raw.pump();
        return raw.connected;
    }));
    std::vector<Message> flood = {RawPeer::Hello("hostile")};
    for (int i = 0; i < 40; ++i)
        flood.push_back(Message(Op::JoinRoom).set(Key::RoomName, Value("ghost" + std::to_string(i))));
    raw.send(flood);
    ASSERT_TRUE(c.StepUntil(
        [&] {
            raw.pump();
            return raw.failures(ErrorCode::GameNotFound) == 1;
        },
        5));
    EXPECT_EQ(raw.failures(ErrorCode::InvalidRequest), 39u);

    ASSERT_TRUE(c.client(3).joinRoom("c-room"));
    raw.send({Message(Op::Redirect)
                  .set(Key::Address, Value("relay2"))
                  .set(Key::Operation, Value(int32_t(Op::JoinRoom)))});
    ASSERT_TRUE(c.StepUntil(
        [&] {
            raw.pump();
            return raw.dropped && c.client(3).inRoom();
        },
        5));
    EXPECT_EQ(c.server(2).stats().playersInRooms, 2u);
    EXPECT_TRUE(Logged(c, "Redirect: not a client operation"));
}

// Two nodes on a directory whose requests stall (a slow Redis): the nodes' queues of directory requests
// have a budget of kBudget jobs.
struct StalledDirectory : ::testing::Test {
    static constexpr size_t kBudget = 8;
    static NetClusterOptions Options(orva::test::LatchedDirectory* dir) {
        NetClusterOptions o = Nodes(2, 2);
        o.directory = dir;
        o.heartbeatMs = 50;  // the workers' own clock: real milliseconds
        o.ttlMs = 60000;
        o.maxQueuedDirectoryJobs = kBudget;
        return o;
    }
    orva::test::LatchedDirectory dir;
    NetCluster c{Options(&dir)};
    std::vector<std::unique_ptr<RawPeer>> raws;
    size_t peakJobs = 0;
    // Real time: the directory answers on the nodes' worker threads.
    template <class Done>
    bool Until(Done done) {
        return orva::test::WaitFor(done, [&] {
            c.Step();
            for (auto& r : raws) r->pump();
            for (size_t n = 0; n < c.nodeCount(); ++n)
                peakJobs = std::max(peakJobs, c.sync(n)->queueStats().jobs);
        });
    }
    void TearDown() override { dir.open(); }  // before the cluster's workers are joined
};

TEST_F(StalledDirectory, AFloodOfPeersIsRefusedPastTheBudgetWhileTheRoomPlaysOnAndAllDrainsAfter) {
    ASSERT_TRUE(Until([&] {
        return c.sync(0)->snapshot()->nodes.size() == 2 && c.sync(1)->snapshot()->nodes.size() == 2;
    }));
    ASSERT_TRUE(c.client(0).createRoom("keep", {}));
    ASSERT_TRUE(Until([&] { return c.client(0).inRoom(); }));
    ASSERT_TRUE(c.client(1).joinRoom("keep"));
    ASSERT_TRUE(Until([&] { return c.client(1).inRoom(); }));
    size_t host = c.server(0).stats().rooms == 1 ? 0 : 1;

    dir.shut();
    constexpr int kJoiners = 24;
    for (int i = 0; i < kJoiners + 2; ++i)
        raws.push_back(std::make_unique<RawPeer>(c.network(), NetCluster::NodeAddress(host)));
    ASSERT_TRUE(Until([&] {
        for (auto& r : raws)
            if (!r->connected) return false;
        return true;
    }));
    for (int i = 0; i < kJoiners; ++i)
        raws[i]->send({RawPeer::Hello("flood" + std::to_string(i)),
                       Message(Op::JoinRoom).set(Key::RoomName, Value("ghost" + std::to_string(i)))});
    ASSERT_TRUE(Until([&] { return c.sync(host)->queueStats().refused >= kJoiners - kBudget; }));
    // Past the budget a create fails as with no directory, and a friend look-up answers with what the
    // node knows: Player1 is here, in the room.
    RawPeer& creator = *raws[kJoiners];
    RawPeer& asker = *raws[kJoiners + 1];
    creator.send(
        {RawPeer::Hello("creator"),
         Message(Op::CreateRoom).set(Key::RoomName, Value("flood-room")).set(Key::Hops, Value(int32_t(1)))});
    asker.send(
        {RawPeer::Hello("asker"),
         Message(Op::FindFriends).set(Key::UserIds, Value(ValueArray{Value("Player1"), Value("Nobody")}))});
    ASSERT_TRUE(Until([&] {
        return creator.failures(ErrorCode::DirectoryUnavailable) == 1 &&
               asker.answers(Op::FriendsResult) == 1;
    }));
    auto& friends = asker.first(Op::FriendsResult)->find(Key::Friends)->get<ValueArray>();
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_TRUE(friends[0].get<ValueTable>().at("Online").get<bool>());
    EXPECT_EQ(friends[0].get<ValueTable>().at("RoomName").asString(), "keep");
    EXPECT_FALSE(friends[1].get<ValueTable>().at("Online").get<bool>());

    size_t refused = 0;
    for (int i = 0; i < kJoiners; ++i) refused += raws[i]->failures(ErrorCode::DirectoryUnavailable);
    EXPECT_EQ(refused, kJoiners - kBudget)
        << "every join past the budget, and only those, is refused at once";
    ASSERT_TRUE(Until([&] { return dir.waiting() == 1; })) << "the worker is stuck on the first";
    EXPECT_LE(peakJobs, kBudget);

    // The players in the room play on meanwhile.
    c.client(0).setRoomProperties({{"round", Value(int32_t(2))}});
    ASSERT_TRUE(Until([&] {
        auto* room = c.client(1).room();
        auto it = room ? room->customProperties.find("round") : ValueTable::iterator{};
        return room && it != room->customProperties.end() && it->second.asInt() == 2;
    }));

    // Back: each queued join gets its answer, the queue empties and a new request goes through.
    dir.open();
    auto answered = [&] {
        for (int i = 0; i < kJoiners; ++i)
            if (raws[i]->failures(ErrorCode::GameNotFound) +
                    raws[i]->failures(ErrorCode::DirectoryUnavailable) !=
                1)
                return false;
        return true;
    };
    ASSERT_TRUE(Until([&] { return answered() && c.sync(host)->queueStats().jobs == 0; }));
    EXPECT_EQ(c.sync(host)->queueStats().bytes, 0u);
    raws[kJoiners - 1]->send({Message(Op::JoinRoom).set(Key::RoomName, Value("ghost-again"))});
    ASSERT_TRUE(Until([&] { return raws[kJoiners - 1]->failures(ErrorCode::GameNotFound) == 1; }));
    for (auto& r : raws) EXPECT_FALSE(r->dropped);
    EXPECT_TRUE(c.client(0).inRoom() && c.client(1).inRoom());
    EXPECT_LE(peakJobs, kBudget);
    EXPECT_TRUE(Logged(c, "request queue full"));
}

TEST(RoomRedirect, ACreateGoesToTheLeastLoadedNode) {
    NetCluster c(Nodes(2, 3));  // worlds 0 and 2 on node 0, world 1 on node 1
    c.Step(int(2.5f * 60));
    Watched creator(c.client(0));
    ASSERT_TRUE(c.client(0).createRoom("placed", {}));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }, 5));
    EXPECT_EQ(creator.probe.lines, (std::vector<std::string>{"created", "joined"}));
    EXPECT_EQ(c.server(0).stats().rooms, 0u);
    EXPECT_EQ(c.server(1).stats().rooms, 1u);

    // The name is now the region's: a create of it on the other node fails as a taken name does.
    c.Step(int(1.5f * 60));
    Watched second(c.client(2));
    ASSERT_TRUE(c.client(2).createRoom("placed", {}));
    ASSERT_TRUE(c.StepUntil([&] { return !second.probe.lines.empty(); }, 5));
    EXPECT_EQ(second.probe.lines,
              (std::vector<std::string>{"create failed " + std::to_string(int(ErrorCode::GameExists))}));
    EXPECT_FALSE(c.client(2).inRoom());
}

// Each node entered by its share of a burst of creates keeps its own: none looks lighter by enough.
TEST(RoomRedirect, NodesEnteredEvenlyKeepTheirOwnCreatesInABurst) {
    NetCluster c(Nodes(3, 6));
    c.Step(int(2.5f * 60));
    RoomOptions o;
    o.maxPlayers = 8;
    for (size_t i = 0; i < c.size(); ++i) ASSERT_TRUE(c.client(i).createRoom("even-" + std::to_string(i), o));
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t i = 0; i < c.size(); ++i)
            if (!c.client(i).inRoom()) return false;
        return true;
    }));
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(c.server(n).stats().rooms, 2u) << "node " << n;
    EXPECT_FALSE(Logged(c, "redirected"));
}

// Node 1's figures reach node 0 half a heartbeat old. Both nodes fill at the same pace, so node 0,
// weighing node 1 as both stood back then, keeps its create though node 1 looks lighter.
TEST(RoomRedirect, ANodeWhoseFiguresAreOlderDoesNotLookLighter) {
    NetClusterOptions options = Nodes(2, 4);
    options.connect = false;
    options.heartbeatStaggerMs = 500;
    NetCluster c(options);
    c.Step(int(0.7f * 60));  // node 1 has just beaten, with no players yet
    for (size_t i = 0; i < c.size(); ++i) c.session(i).ConnectUsingSettings();
    ASSERT_TRUE(c.StepUntil([&] { return c.server(0).stats().peers == 2 && c.server(1).stats().peers == 2; }));
    c.Step(int(0.4f * 60));  // node 0 has beaten since: itself at two players, node 1 still at none
    RoomOptions o;
    o.maxPlayers = 8;
    ASSERT_TRUE(c.client(0).createRoom("stale", o));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    EXPECT_EQ(c.server(0).stats().rooms, 1u);
    EXPECT_FALSE(Logged(c, "redirected"));
}

// A burst entering one busy node fills the idle ones a whole room at a time, and only until they are
// about as loaded as it is.
TEST(RoomRedirect, ABurstOnOneBusyNodeSpreadsAWholeRoomAtATime) {
    NetClusterOptions options = Nodes(3, 10);
    options.connect = false;
    NetCluster c(options);
    for (size_t i = 0; i < c.size(); ++i) {
        c.SetHomeNode(i, 0);
        c.session(i).ConnectUsingSettings();
    }
    ASSERT_TRUE(c.StepUntil([&] { return c.server(0).stats().peers == 10; }));
    c.Step(int(2.5f * 60));
    RoomOptions o;
    o.maxPlayers = 8;
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(c.client(i).createRoom("burst-" + std::to_string(i), o));
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t i = 0; i < 6; ++i)
            if (!c.client(i).inRoom()) return false;
        return true;
    }));
    // Ten players here: each idle node takes two rooms of eight, then they count as busier.
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(c.server(n).stats().rooms, 2u) << "node " << n;
}

// A relay that answers every create or join with the redirect the case gives.
struct FakeRelay {
    std::unique_ptr<Transport> t;
    Message answer;
    void pump() {
        TransportEvent ev;
        while (t->poll(ev, 0)) {
            if (ev.kind != TransportEvent::Kind::Received) continue;
            std::vector<FrameSlice> slices;
            ASSERT_TRUE(SplitFrame(ev.data.data(), ev.data.size(), slices, nullptr));
            for (auto& s : slices) {
                Message m;
                ASSERT_TRUE(DecodeMessage(s.data, s.size, m, nullptr));
                if (m.op == Op::Hello)
                    reply(ev.peer, Message(Op::Welcome).set(Key::ServerTime, Value(int32_t(0))));
                if (m.op == Op::JoinRoom || m.op == Op::CreateRoom) reply(ev.peer, answer);
            }
        }
    }
    void reply(PeerId peer, const Message& m) {
        auto bytes = EncodeMessage(m);
        std::vector<uint8_t> frame;
        AppendToFrame(frame, bytes.data(), bytes.size());
        t->send(peer, Channel::Reliable, frame.data(), frame.size());
    }
};

TEST(RoomRedirect, TheClientFollowsOnlyRedirectsItShouldAndFailsTheJoinOnce) {
    auto redirect = [](const char* address, Op op) {
        return Message(Op::Redirect)
            .set(Key::Address, Value(address))
            .set(Key::RoomName, Value("x"))
            .set(Key::Operation, Value(int32_t(op)));
    };
    struct Case {
        const char* name;
        Message answer;
        ErrorCode code;
        bool disconnects;
    };
    std::vector<Case> cases = {
        {"a loop", redirect("evil", Op::JoinRoom), ErrorCode::RedirectLoop, false},
        {"another operation than asked", redirect("evil", Op::CreateRoom), ErrorCode::ProtocolError, false},
        {"a node nobody listens on", redirect("nowhere", Op::JoinRoom), ErrorCode::Timeout, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackNetwork net;
        FakeRelay relay{net.listen("evil"), c.answer};
        ClientConfig cc;
        cc.clockMs = [&] { return net.nowMs(); };
        cc.connectTo = [&](const std::string& a) { return net.connect(a); };
        RoomClient client(cc);
        Probe probe;
        client.addCallbackTarget(&probe);
        client.connect(net.connect("evil"));
        auto step = [&] {
            net.advance(16);
            relay.pump();
            client.service();
        };
        for (int i = 0; i < 20 && !client.isConnected(); ++i) step();
        ASSERT_TRUE(client.joinRoom("x"));
        for (int i = 0; i < 400; ++i) step();
        std::vector<std::string> want = {"connected", "join failed " + std::to_string(int(c.code))};
        if (c.disconnects) want.push_back("disconnected " + std::to_string(int(ErrorCode::Timeout)));
        EXPECT_EQ(probe.lines, want);
        client.removeCallbackTarget(&probe);
    }
}

}  // namespace
