// orva-server with several relay threads: each listens on a port of its own and hosts its rooms; the
// threads share one directory, and a hostile, flooding peer on one leaves the rooms of the others untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "net/EnetTransport.h"
#include "tests/services/room/RoomRig.h"
#include "tests/services/room/RoomServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

using namespace orva::test;
using namespace orva::net;

namespace {

size_t EventsFromAnn(const Probe& p) {
    size_t n = 0;
    for (auto& line : p.lines) n += line.rfind("event 5 from 1 ", 0) == 0;
    return n;
}

struct UdpClient {
    std::unique_ptr<RoomClient> client;
    std::unique_ptr<Probe> probe;
    std::string address;  // the relay thread it talks to now, host:port
};

int PortOf(const std::string& address) { return std::atoi(address.c_str() + address.rfind(':') + 1); }

class RelayThreads : public ::testing::Test {
  protected:
    // orva-server with the given room section, and the ports of its `threads` relay threads.
    std::vector<int> start(const std::string& roomSection, size_t threads) {
        const std::string config = (data_ / "config.json").string();
        std::ofstream(config) << R"({"room": )" << roomSection << "}";
        EXPECT_TRUE(server_.start({"--config", config, "--room-port", "0", "--bind", "127.0.0.1", "--no-chat",
                                   "--no-accounts", "--data", (data_ / "d").string()}));
        return RelayPorts(server_, threads);
    }

    // A client of the thread at `port`; it follows redirects to the other threads.
    RoomClient& connect(const std::string& nick, int port) {
        auto& u = *clients_.emplace_back(std::make_unique<UdpClient>());
        ClientConfig c;
        c.nickName = nick;
        c.connectTo = [&u](const std::string& address) -> std::unique_ptr<Transport> {
            u.address = address;
            std::string error;
            return ConnectEnet(address.substr(0, address.rfind(':')), static_cast<uint16_t>(PortOf(address)),
                               &error);
        };
        u.client = std::make_unique<RoomClient>(c);
        u.probe = std::make_unique<Probe>();
        u.client->addCallbackTarget(u.probe.get());
        u.address = "127.0.0.1:" + std::to_string(port);
        std::string error;
        auto t = ConnectEnet("127.0.0.1", static_cast<uint16_t>(port), &error);
        EXPECT_TRUE(t) << error;
        if (t) u.client->connect(std::move(t));
        return *u.client;
    }
    UdpClient& of(const RoomClient& c) {
        for (auto& u : clients_)
            if (u->client.get() == &c) return *u;
        throw std::logic_error("no such client");
    }

    template <class F>
    bool until(F&& done) {
        return WaitFor(done, [&] {
            for (auto& u : clients_) u->client->service();
        });
    }
    bool allConnected() {
        return until([&] {
            for (auto& u : clients_)
                if (!u->client->isConnected()) return false;
            return true;
        });
    }

    orva::test::TempDir data_{"orva-room-threads"};  // outlives the server that writes there
    ServerProcess server_;
    std::vector<std::unique_ptr<UdpClient>> clients_;
};

// The threads are nodes of one directory inside the process: a lobby on any thread lists every thread's
// rooms, and a join by name reaches the thread that hosts the room, wherever the joiner came in.
TEST_F(RelayThreads, EveryLobbyListsEveryThreadsRoomsAndJoinsReachTheirThread) {
    // Two ENet hosts per thread as well: the hosts of one thread share its port, not another's.
    auto ports = start(R"({"threads": 3, "hosts": 2})", 3);
    ASSERT_EQ(ports.size(), 3u) << server_.output();
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 3u) << server_.output();
    EXPECT_NE(server_.output().find("relay thread 2 of 3, 2 ENet hosts on the port"), std::string::npos)
        << server_.output();

    constexpr int kRooms = 6;
    std::vector<RoomClient*> creators, joiners;
    for (int i = 0; i < kRooms; ++i) creators.push_back(&connect("c" + std::to_string(i), ports[size_t(i) % 2]));
    for (int i = 0; i < kRooms; ++i) joiners.push_back(&connect("j" + std::to_string(i), ports[2]));
    RoomClient& watcher = connect("watcher", ports[1]);
    ASSERT_TRUE(allConnected()) << server_.output();
    watcher.joinLobby();
    for (int i = 0; i < kRooms; ++i) {
        creators[size_t(i)]->createRoom("room" + std::to_string(i), {});
        // One at a time, so each placement sees the load the last one added.
        ASSERT_TRUE(until([&] { return creators[size_t(i)]->inRoom(); })) << server_.output();
    }
    for (int i = 0; i < kRooms; ++i) joiners[size_t(i)]->joinRoom("room" + std::to_string(i));
    ASSERT_TRUE(until([&] {
        for (int i = 0; i < kRooms; ++i)
            if (creators[size_t(i)]->players().size() != 2 || joiners[size_t(i)]->players().size() != 2) return false;
        auto list = watcher.roomList();
        if (list.size() != size_t(kRooms)) return false;
        for (auto& [name, info] : list)
            if (info.playerCount != 2) return false;
        return true;
    })) << server_.output();
    std::set<int> hosting;
    for (int i = 0; i < kRooms; ++i) {
        EXPECT_EQ(of(*joiners[size_t(i)]).address, of(*creators[size_t(i)]).address) << i;
        hosting.insert(PortOf(of(*creators[size_t(i)]).address));
    }
    // The watcher listed rooms of another thread than its own, and joiners came from a third.
    EXPECT_TRUE(hosting.count(ports[0]) || hosting.count(ports[2])) << server_.output();
    EXPECT_TRUE(hosting.count(ports[0]) || hosting.count(ports[1])) << server_.output();
    // A name is the process's, whichever thread is asked.
    RoomClient& late = connect("late", ports[1]);
    ASSERT_TRUE(allConnected());
    late.createRoom("room0", {});
    ASSERT_TRUE(until([&] { return of(late).probe->hasPrefix("create failed"); })) << server_.output();
    EXPECT_EQ(server_.terminate(), 0);
}

// A peer far past its message rate and others keeping one thread busy leave another thread's room
// untouched: its events all arrive, in order, and nobody there is dropped.
TEST_F(RelayThreads, AFloodedThreadLeavesTheOthersServing) {
    auto ports = start(R"({"threads": 2})", 2);
    ASSERT_EQ(ports.size(), 2u) << server_.output();
    RoomClient& ann = connect("ann", ports[0]);
    RoomClient& bob = connect("bob", ports[0]);
    ASSERT_TRUE(allConnected()) << server_.output();
    ann.createRoom("calm", {});
    ASSERT_TRUE(until([&] { return ann.inRoom(); })) << server_.output();
    bob.joinRoom("calm");
    ASSERT_TRUE(until([&] { return ann.players().size() == 2 && bob.players().size() == 2; }))
        << server_.output();
    // The load goes to the thread that does not host the room.
    int calm = PortOf(of(ann).address);
    int other = calm == ports[0] ? ports[1] : ports[0];
    RoomClient& flood = connect("flood", other);
    std::vector<RoomClient*> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(&connect("busy" + std::to_string(i), other));
    ASSERT_TRUE(allConnected()) << server_.output();
    for (int i = 0; i < 3000; ++i) flood.findFriends({"ann", "bob"});
    constexpr int kEvents = 100;
    int sent = 0;
    ASSERT_TRUE(until([&] {
        // Look-ups through the directory, each answered: work for their thread, within their rate.
        for (auto* b : busy) b->findFriends({"ann", "nobody"});
        if (sent < kEvents) ann.raiseEvent(5, Value(int32_t(sent++)));
        return EventsFromAnn(*of(bob).probe) == kEvents && !flood.isConnected();
    })) << server_.output();
    std::vector<std::string> got;
    for (auto& line : of(bob).probe->lines)
        if (line.rfind("event 5 from 1 ", 0) == 0) got.push_back(line.substr(15));
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(got[size_t(i)], Value(int32_t(i)).debugString()) << i;
    EXPECT_NE(server_.output().find("(flood) disconnected: "), std::string::npos) << server_.output();
    EXPECT_TRUE(ann.isConnected() && bob.isConnected());
    for (auto* b : busy) EXPECT_TRUE(b->isConnected());
    EXPECT_EQ(ann.players().size(), 2u);
    EXPECT_EQ(bob.players().size(), 2u);
    EXPECT_EQ(server_.terminate(), 0);
    EXPECT_NE(server_.output().find("room: stopped"), std::string::npos);
}

}  // namespace
