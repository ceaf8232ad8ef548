// orva-server's relay behind a damaging link (tests/support/UdpFaultProxy): one client reaches it
// straight, the other through delay, jitter, loss and reordering. A partition that heals leaves both
// clients with the same room state; a client that vanishes is dropped after its time-out and the
// others are told.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/EnetTransport.h"
#include "tests/services/room/RoomRig.h"
#include "tests/services/room/RoomServerProcess.h"
#include "tests/support/UdpFaultProxy.h"
#include "tests/support/Wait.h"

using namespace orva::test;
using namespace orva::net;

namespace {

class RoomFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = std::filesystem::temp_directory_path() / ("orva-room-fault-" + std::to_string(getpid()));
        ASSERT_TRUE(server_.start({"--room-port", "0", "--bind", "127.0.0.1", "--no-chat", "--no-accounts",
                                   "--data", data_.string()}));
        int port = RelayPort(server_);
        ASSERT_GT(port, 0) << server_.output();
        FaultSettings link;
        link.delayMs = 15;
        link.jitterMs = 10;
        link.lossPercent = 3;
        link.reorderPercent = 5;
        proxy_.set(link);
        std::string error;
        ASSERT_TRUE(proxy_.start("127.0.0.1", static_cast<uint16_t>(port), 0, &error)) << error;
        for (auto [nick, via] : {std::pair{"ann", port}, std::pair{"bob", int(proxy_.port())}}) {
            ClientConfig c;
            c.nickName = nick;
            clients_.push_back(std::make_unique<RoomClient>(c));
            probes_.push_back(std::make_unique<Probe>());
            clients_.back()->addCallbackTarget(probes_.back().get());
            auto t = ConnectEnet("127.0.0.1", static_cast<uint16_t>(via), &error);
            ASSERT_TRUE(t) << error;
            clients_.back()->connect(std::move(t));
        }
        ASSERT_TRUE(until([&] { return ann().isConnected() && bob().isConnected(); })) << server_.output();
        ann().createRoom("fault-arena", {});
        ASSERT_TRUE(until([&] { return ann().inRoom(); }));
        bob().joinRoom("fault-arena");
        ASSERT_TRUE(until([&] { return bob().inRoom() && ann().players().size() == 2; }));
    }
    void TearDown() override {
        clients_.clear();
        proxy_.stop();
        server_.terminate();
        std::filesystem::remove_all(data_);
    }
    RoomClient& ann() { return *clients_[0]; }
    RoomClient& bob() { return *clients_[1]; }
    template <class F>
    bool until(F&& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor(
            done,
            [&] {
                for (auto& c : clients_) c->service();
            },
            timeout);
    }

    std::filesystem::path data_;
    ServerProcess server_;
    UdpFaultProxy proxy_;
    std::vector<std::unique_ptr<RoomClient>> clients_;
    std::vector<std::unique_ptr<Probe>> probes_;
};

TEST_F(RoomFaultTest, PartitionThatHealsLeavesBothClientsWithTheSameRoomState) {
    int32_t view = ann().allocateViewId();
    ann().instantiate(view, "Player", {1, 2, 3}, {});
    proxy_.partition(true);
    // Shorter than the peers' time-out: ENet keeps resending what bob missed.
    for (int i = 1; i <= 5; ++i) {
        ann().setRoomProperties({{"RoomTime", Value(float(i))}});
        ann().rpc(view, "SyncDamage", {Value(int32_t(i))}, RpcTarget::AllBuffered);
    }
    const uint64_t droppedBefore = proxy_.dropped();
    ASSERT_TRUE(until([&] { return proxy_.dropped() >= droppedBefore + 10; }));
    EXPECT_TRUE(probes_[1]->rpcs.empty()) << "the partition let traffic through";
    proxy_.partition(false);

    ASSERT_TRUE(until([&] {
        auto& props = bob().room()->customProperties;
        return props.count("RoomTime") && props.at("RoomTime") == Value(5.0f) && probes_[1]->rpcs.size() == 5;
    })) << server_.output();
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(probes_[1]->rpcs[i].args.size(), 1u);
        EXPECT_EQ(probes_[1]->rpcs[i].args[0], Value(int32_t(i + 1))) << "calls arrive in the order sent";
    }
    EXPECT_TRUE(probes_[1]->has("instantiate " + std::to_string(view) + " Player owner 1"));
    EXPECT_EQ(ann().players().size(), 2u);
    EXPECT_EQ(bob().players().size(), 2u);
}

TEST_F(RoomFaultTest, ClientThatVanishesIsDroppedAfterItsTimeOutAndTheOthersAreTold) {
    proxy_.partition(true);  // bob's machine is gone: not a packet either way, no goodbye
    ASSERT_TRUE(until([&] { return ann().players().size() == 1; }, std::chrono::seconds(60))) << server_.output();
    EXPECT_TRUE(ann().inRoom());
    EXPECT_TRUE(until([&] { return server_.output().find("timed out") != std::string::npos; }))
        << server_.output();
    // Bob's side gives up on the relay too, and says so.
    EXPECT_TRUE(until([&] { return !bob().isConnected(); }, std::chrono::seconds(60)));
    EXPECT_NE(bob().lastError(), ErrorCode::Ok);
}

}  // namespace
