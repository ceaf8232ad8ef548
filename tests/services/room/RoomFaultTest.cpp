// orva-server's relay behind a damaging link (tests/support/UdpFaultProxy): one client reaches it
// straight, the other through delay, jitter, loss and reordering. A partition that heals leaves both
// clients with the same room state; a client that vanishes is dropped after its time-out and the
// others are told.
#include <gtest/gtest.h>

#include "tests/services/room/RelayFaultFixture.h"
#include "tests/support/UdpFaultProxy.h"

using namespace orva::test;
using namespace orva::net;

namespace {

class RoomFaultTest : public RelayFaultFixture {
  protected:
    void SetUp() override {
        const int port = startRelay();
        ASSERT_GT(port, 0);
        FaultSettings link;
        link.delayMs = 15;
        link.jitterMs = 10;
        link.lossPercent = 3;
        link.reorderPercent = 5;
        proxy_.set(link);
        std::string error;
        ASSERT_TRUE(proxy_.start("127.0.0.1", static_cast<uint16_t>(port), 0, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(addClient("ann", port));
        ASSERT_NO_FATAL_FAILURE(addClient("bob", proxy_.port()));
        ASSERT_NO_FATAL_FAILURE(meetInRoom("fault-arena"));
    }
    void stopPaths() override { proxy_.stop(); }
    RoomClient& ann() { return *clients_[0]; }
    RoomClient& bob() { return *clients_[1]; }

    UdpFaultProxy proxy_;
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
