// orva-server with several relay threads: each listens on a port of its own and hosts the rooms created
// on it; a hostile, flooding peer on one thread leaves the rooms of the others untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "net/EnetTransport.h"
#include "tests/services/room/RoomRig.h"
#include "tests/services/room/RoomServerProcess.h"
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
};

class RelayThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = std::filesystem::temp_directory_path() / ("orva-room-threads-" + std::to_string(getpid()));
        std::filesystem::create_directories(data_);
    }
    void TearDown() override { std::filesystem::remove_all(data_); }

    // orva-server with the given room section, and the ports of its `threads` relay threads.
    std::vector<int> start(const std::string& roomSection, size_t threads) {
        const std::string config = (data_ / "config.json").string();
        std::ofstream(config) << R"({"room": )" << roomSection << "}";
        EXPECT_TRUE(server_.start({"--config", config, "--room-port", "0", "--bind", "127.0.0.1", "--no-chat",
                                   "--no-accounts", "--data", (data_ / "d").string()}));
        return RelayPorts(server_, threads);
    }

    RoomClient& connect(const std::string& nick, int port) {
        ClientConfig c;
        c.nickName = nick;
        auto& u = clients_.emplace_back();
        u.client = std::make_unique<RoomClient>(c);
        u.probe = std::make_unique<Probe>();
        u.client->addCallbackTarget(u.probe.get());
        std::string error;
        auto t = ConnectEnet("127.0.0.1", static_cast<uint16_t>(port), &error);
        EXPECT_TRUE(t) << error;
        if (t) u.client->connect(std::move(t));
        return *u.client;
    }
    Probe& probeOf(const RoomClient& c) {
        for (auto& u : clients_)
            if (u.client.get() == &c) return *u.probe;
        throw std::logic_error("no such client");
    }

    template <class F>
    bool until(F&& done) {
        return WaitFor(done, [&] {
            for (auto& u : clients_) u.client->service();
        });
    }

    std::filesystem::path data_;
    ServerProcess server_;
    std::vector<UdpClient> clients_;
};

TEST_F(RelayThreads, EachThreadHostsItsRoomsAndAFloodedThreadLeavesTheOthersServing) {
    // Two ENet hosts per thread as well: the hosts of one thread share its port, not another's.
    auto ports = start(R"({"threads": 3, "hosts": 2})", 3);
    ASSERT_EQ(ports.size(), 3u) << server_.output();
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 3u) << server_.output();
    EXPECT_NE(server_.output().find("relay thread 2 of 3, 2 ENet hosts on the port"), std::string::npos)
        << server_.output();

    RoomClient& ann = connect("ann", ports[0]);
    RoomClient& bob = connect("bob", ports[0]);
    RoomClient& cid = connect("cid", ports[2]);
    RoomClient& dan = connect("dan", ports[2]);
    RoomClient& flood = connect("flood", ports[1]);
    std::vector<RoomClient*> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(&connect("busy" + std::to_string(i), ports[1]));
    ASSERT_TRUE(until([&] {
        for (auto& u : clients_)
            if (!u.client->isConnected()) return false;
        return true;
    })) << server_.output();

    ann.createRoom("calm", {});
    cid.createRoom("elsewhere", {});
    busy[0]->createRoom("busy", {});
    ASSERT_TRUE(until([&] { return ann.inRoom() && cid.inRoom() && busy[0]->inRoom(); })) << server_.output();
    bob.joinRoom("calm");
    dan.joinRoom("elsewhere");
    for (size_t i = 1; i < busy.size(); ++i) busy[i]->joinRoom("busy");
    // A room lives on the thread it was created on: thread 1 does not know thread 0's room.
    flood.joinRoom("calm");
    ASSERT_TRUE(until([&] {
        return ann.players().size() == 2 && dan.inRoom() && busy[0]->players().size() == busy.size() &&
               probeOf(flood).has("join failed " + std::to_string(int(ErrorCode::GameNotFound)));
    })) << server_.output();

    // Thread 1 carries a room streaming state and a peer far past its message rate; meanwhile the
    // calm room's events all arrive, in order.
    flood.createRoom("flood", {});
    ASSERT_TRUE(until([&] { return flood.inRoom(); }));
    std::vector<int32_t> views;
    for (auto* b : busy) {
        views.push_back(b->allocateViewId());
        b->instantiate(views.back(), "P", {0, 0, 0}, {});
    }
    for (int i = 0; i < 3000; ++i) flood.raiseEvent(9, Value(Bytes(64, 1)));
    constexpr int kEvents = 100;
    int sent = 0;
    ASSERT_TRUE(until([&] {
        for (size_t i = 0; i < busy.size(); ++i) busy[i]->sendState(views[i], Bytes(40, 2));
        if (sent < kEvents) ann.raiseEvent(5, Value(int32_t(sent++)));
        return EventsFromAnn(probeOf(bob)) == kEvents && !flood.isConnected();
    })) << server_.output();
    std::vector<std::string> got;
    for (auto& line : probeOf(bob).lines)
        if (line.rfind("event 5 from 1 ", 0) == 0) got.push_back(line.substr(15));
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(got[size_t(i)], Value(int32_t(i)).debugString()) << i;
    EXPECT_NE(server_.output().find("(flood) disconnected: "), std::string::npos) << server_.output();

    // Every thread's other peers are still there and agree on their rooms.
    EXPECT_TRUE(ann.isConnected() && bob.isConnected() && cid.isConnected() && dan.isConnected());
    EXPECT_EQ(bob.players().size(), 2u);
    EXPECT_EQ(cid.players().size(), 2u);
    EXPECT_EQ(dan.players().size(), 2u);
    for (auto* b : busy) EXPECT_EQ(b->players().size(), busy.size());
    EXPECT_EQ(server_.terminate(), 0);
    EXPECT_NE(server_.output().find("room: stopped"), std::string::npos);
}

}  // namespace
