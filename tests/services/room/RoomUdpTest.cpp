// orva-server's relay on a real UDP port with two clients in this process, then a clean SIGTERM stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "net/EnetTransport.h"
#include "tests/services/room/RoomRig.h"
#include "tests/services/room/RoomServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// Starts orva-server as a separate process and plays RoomClients against it over loopback UDP.
// Clients are serviced inside Until, between checks of its condition, so a client missing from the
// list makes no progress during that wait. Each test reads the server's port from its output,
// connects its clients and waits after each step for the state the next one needs. It ends by
// terminating the server, which must exit with 0.
template <class F>
bool Until(std::vector<RoomClient*> clients, F&& done) {
    return orva::test::WaitFor(done, [&] {
        for (auto* c : clients) c->service();
    });
}

TEST(RoomOverUdp, TwoClientsPlayAShortScenarioAgainstOrvaServer) {
    // Declared ahead of the server, so it is destroyed after it and the directory outlasts the
    // process writing there.
    const orva::test::TempDir data("orva-room-udp");
    ServerProcess server;
    // Port 0 lets the system pick a free port, so the test cannot collide with one already in use.
    ASSERT_TRUE(server.start(
        {"--room-port", "0", "--bind", "127.0.0.1", "--no-chat", "--no-accounts", "--data", data.str()}));
    int port = 0;
    orva::test::WaitFor([&] {
        auto out = server.output();
        auto at = out.find("room: listening on UDP 127.0.0.1:");
        // The line must be complete before the port is read: output caught halfway through 54321
        // could end in 54 and parse as a valid but wrong port.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            port = std::atoi(out.c_str() + at + std::string("room: listening on UDP 127.0.0.1:").size());
        return port != 0;
    });
    ASSERT_GT(port, 0) << server.output();

    std::vector<std::unique_ptr<RoomClient>> clients;
    std::vector<std::unique_ptr<Probe>> probes;
    for (auto nick : {"ann", "bob"}) {
        ClientConfig c;
        c.nickName = nick;
        clients.push_back(std::make_unique<RoomClient>(c));
        // The client is given a plain pointer to its probe; holding probes through unique_ptr
        // keeps their addresses fixed as the vector grows.
        probes.push_back(std::make_unique<Probe>());
        clients.back()->addCallbackTarget(probes.back().get());
        std::string error;
        auto t = ConnectEnet("127.0.0.1", static_cast<uint16_t>(port), &error);
        ASSERT_TRUE(t) << error;
        clients.back()->connect(std::move(t));
    }
    RoomClient& ann = *clients[0];
    RoomClient& bob = *clients[1];
    std::vector<RoomClient*> all{&ann, &bob};
    ASSERT_TRUE(Until(all, [&] { return ann.isConnected() && bob.isConnected(); })) << server.output();

    ann.createRoom("udp-arena", {});
    ASSERT_TRUE(Until(all, [&] { return ann.inRoom(); }));
    bob.joinRoom("udp-arena");
    // Both sides are awaited, since bob can be in the room before ann has heard of him.
    ASSERT_TRUE(Until(all, [&] { return bob.inRoom() && ann.players().size() == 2; }));
    int32_t view = ann.allocateViewId();
    ann.instantiate(view, "Player", {1, 2, 3}, {});
    ann.setRoomProperties({{"RoomTime", Value(12.5f)}});
    ann.rpc(view, "SyncDamage", {Value(int32_t(30))}, RpcTarget::AllBuffered);
    // The instantiate was sent ahead of the RPC, so once the RPC is in, it is checked without a
    // wait of its own.
    ASSERT_TRUE(Until(
        all, [&] { return bob.room()->customProperties.count("RoomTime") && !probes[1]->rpcs.empty(); }));
    EXPECT_TRUE(probes[1]->has("instantiate " + std::to_string(view) + " Player owner 1"));
    // Ann made the change herself and must still be told of it, exactly once.
    EXPECT_EQ(probes[0]->count("room props {RoomTime: 12.5f}"), 1);
    // The unreliable stream gets through on a quiet local link; keep sending until it does.
    ASSERT_TRUE(Until(all, [&] {
        ann.sendState(view, Bytes{7, 7});
        return !probes[1]->states.empty();
    }));
    // A loopback round trip can be too short to show as a millisecond, so a server time is
    // accepted in place of a ping.
    ASSERT_TRUE(Until(all, [&] { return ann.pingMs() > 0 || ann.serverTimeMs() > 0; }));
    bob.leaveRoom();
    ASSERT_TRUE(Until(all, [&] { return ann.players().size() == 1; }));

    // The output is read after the stop, or the "stopped" line might not be in it yet.
    EXPECT_EQ(server.terminate(), 0);
    auto out = server.output();
    EXPECT_NE(out.find("joined room udp-arena"), std::string::npos) << out;
    EXPECT_NE(out.find("room: stopped"), std::string::npos) << out;
}

// Past one ENet host's 4,095 peers: several hosts share the port, the kernel spreads the clients over
// them, and a room's members on different hosts still hear each other. Another server cannot join
// the port's group.
TEST(RoomOverUdp, SeveralHostsOnOnePortServeOneRoom) {
    const orva::test::TempDir data("orva-room-hosts");
    const std::string config = (data / "config.json").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server reads it.
    std::ofstream(config) << R"({"room": {"hosts": 4}})";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--config", config, "--room-port", "0", "--bind", "127.0.0.1", "--no-chat",
                              "--no-accounts", "--data", (data / "a").string()}));
    int port = RelayPort(server);
    ASSERT_GT(port, 0) << server.output();
    EXPECT_NE(server.output().find("4 ENet hosts on the port"), std::string::npos) << server.output();

    std::vector<std::unique_ptr<RoomClient>> clients;
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<RoomClient*> all;
    // The kernel chooses the host for each client, so the spread cannot be set from here. If each
    // of the 4 hosts were equally likely, all 12 clients would share one only about once in 4.2
    // million runs.
    for (int i = 0; i < 12; ++i) {
        ClientConfig c;
        c.nickName = "p" + std::to_string(i);
        clients.push_back(std::make_unique<RoomClient>(c));
        probes.push_back(std::make_unique<Probe>());
        clients.back()->addCallbackTarget(probes.back().get());
        std::string error;
        auto t = ConnectEnet("127.0.0.1", static_cast<uint16_t>(port), &error);
        ASSERT_TRUE(t) << error;
        clients.back()->connect(std::move(t));
        all.push_back(clients.back().get());
    }
    ASSERT_TRUE(Until(all, [&] {
        return std::all_of(all.begin(), all.end(), [](RoomClient* c) { return c->isConnected(); });
    })) << server.output();
    RoomOptions options;
    // Leaves space for all twelve members.
    options.maxPlayers = 16;
    all[0]->createRoom("shared-port", options);
    ASSERT_TRUE(Until(all, [&] { return all[0]->inRoom(); }));
    for (size_t i = 1; i < all.size(); ++i) all[i]->joinRoom("shared-port");
    ASSERT_TRUE(Until(all, [&] { return all[0]->players().size() == all.size(); })) << server.output();
    int32_t view = all[0]->allocateViewId();
    all[0]->instantiate(view, "Player", {1, 2, 3}, {});
    all[0]->rpc(view, "SyncDamage", {Value(int32_t(7))}, RpcTarget::AllBuffered);
    // Starts at 1 because client 0 made the call; what matters is that it reaches the other
    // members, whichever host they are on.
    ASSERT_TRUE(Until(all, [&] {
        for (size_t i = 1; i < probes.size(); ++i)
            if (probes[i]->rpcs.empty()) return false;
        return true;
    }));
    // Each client leaves; the others see it go, wherever its host.
    all.back()->leaveRoom();
    // Seen from client 1, neither the one leaving nor the room's creator: 11 of 12 remain.
    ASSERT_TRUE(Until(all, [&] { return all[1]->players().size() == all.size() - 1; }));

    // Runs with the same config, so it too wants several hosts on the port, and has to be refused
    // all the same. Its own data directory leaves the port as the only thing the two servers
    // contend for.
    ServerProcess second;
    // A successful start means only that the process was launched; the room service's failure
    // shows up later in its output.
    ASSERT_TRUE(second.start({"--config", config, "--room-port", std::to_string(port), "--bind", "127.0.0.1",
                              "--no-chat", "--no-accounts", "--data", (data / "b").string()}));
    EXPECT_TRUE(orva::test::WaitFor([&] {
        return second.output().find("room service failed to start") != std::string::npos;
    })) << second.output();
    EXPECT_EQ(second.output().find("room: listening"), std::string::npos) << second.output();
    EXPECT_EQ(server.terminate(), 0);
}

}  // namespace
