// RelayFaultFixture.h -- orva-server's relay on a data folder of its own, and room clients that reach it
// each by a path the test picks (straight, or through a damaging proxy), then meet in one room.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/EnetTransport.h"
#include "tests/services/room/RoomRig.h"
#include "tests/services/room/RoomServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace orva::test {

class RelayFaultFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        clients_.clear();
        stopPaths();
        server_.terminate();
    }
    // Takes down the test's proxies, after the clients and before the relay.
    virtual void stopPaths() {}

    // Starts the relay; its UDP port, or 0 with a failure recorded.
    int startRelay() {
        EXPECT_TRUE(server_.start({"--room-port", "0", "--bind", "127.0.0.1", "--no-chat", "--no-accounts",
                                   "--data", data_.str()}));
        const int port = RelayPort(server_);
        EXPECT_GT(port, 0) << server_.output();
        return port;
    }

    // A client called `nick` that reaches the relay through 127.0.0.1:port.
    void addClient(const std::string& nick, int port) {
        net::ClientConfig c;
        c.nickName = nick;
        clients_.push_back(std::make_unique<net::RoomClient>(c));
        probes_.push_back(std::make_unique<Probe>());
        clients_.back()->addCallbackTarget(probes_.back().get());
        std::string error;
        auto t = net::ConnectEnet("127.0.0.1", static_cast<uint16_t>(port), &error);
        ASSERT_TRUE(t) << error;
        clients_.back()->connect(std::move(t));
    }

    // Once every client is connected, the first creates `room` and the others join it.
    void meetInRoom(const std::string& room) {
        ASSERT_TRUE(until([&] {
            for (auto& c : clients_)
                if (!c->isConnected()) return false;
            return true;
        })) << server_.output();
        clients_[0]->createRoom(room, {});
        ASSERT_TRUE(until([&] { return clients_[0]->inRoom(); }));
        for (size_t i = 1; i < clients_.size(); ++i) clients_[i]->joinRoom(room);
        ASSERT_TRUE(until([&] {
            for (auto& c : clients_)
                if (c->players().size() != clients_.size()) return false;
            return true;
        }));
    }

    // Services every client until done() holds.
    template <class F>
    bool until(F&& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor(
            done,
            [&] {
                for (auto& c : clients_) c->service();
            },
            timeout);
    }
    bool printed(ServerProcess& p, const std::string& line) {
        return until([&] { return p.output().find(line) != std::string::npos; });
    }

    TempDir data_{"orva-relay-fault"};  // outlives the relay that writes there
    ServerProcess server_;
    std::vector<std::unique_ptr<net::RoomClient>> clients_;
    std::vector<std::unique_ptr<Probe>> probes_;
};

}  // namespace orva::test
