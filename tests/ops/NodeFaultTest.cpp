// A relay node (orva-server) with every client behind its own orva-fault-proxy process: a partition
// between one client and the node heals and all clients end with the same room; a client whose path
// dies is dropped after its time-out and the others are told.
#include <gtest/gtest.h>

#include <memory>

#include "tests/services/room/RelayFaultFixture.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// What a client holds of its room, as one text, to compare clients with.
std::string RoomSnapshot(const RoomClient& c, int32_t view) {
    const RoomState* r = c.room();
    if (!r) return "not in a room";
    std::string s = r->name + " master " + std::to_string(r->masterActor) + " props " +
                    Value(r->customProperties).debugString() + " view " + std::to_string(view) + " owner " +
                    std::to_string(c.ownerOf(view));
    for (const auto& [actor, p] : r->players)
        s +=
            "\n  " + std::to_string(actor) + " " + p.nickName + " " + Value(p.customProperties).debugString();
    return s;
}

class NodeFaultTest : public RelayFaultFixture {
  protected:
    void SetUp() override {
        const int port = startRelay();
        ASSERT_GT(port, 0);
        const char* names[] = {"ann", "bob", "cid"};
        for (int i = 0; i < 3; ++i) {
            // Moderate damage on every path, each with its own dice.
            auto& proxy = *proxies_.emplace_back(std::make_unique<ServerProcess>());
            ASSERT_TRUE(
                proxy.start({"--to", "127.0.0.1:" + std::to_string(port), "--delay-ms", "15", "--jitter-ms",
                             "10", "--loss", "2", "--reorder", "5", "--seed", std::to_string(i + 7)},
                            ORVA_FAULT_PROXY_BINARY));
            int via = PrintedPort(proxy, "fault-proxy: 127.0.0.1:");
            ASSERT_GT(via, 0) << proxy.output();
            ASSERT_NO_FATAL_FAILURE(addClient(names[i], via));
        }
        ASSERT_NO_FATAL_FAILURE(meetInRoom("node-fault"));
    }
    void stopPaths() override { proxies_.clear(); }
    RoomClient& ann() { return *clients_[0]; }
    RoomClient& bob() { return *clients_[1]; }
    RoomClient& cid() { return *clients_[2]; }

    std::vector<std::unique_ptr<ServerProcess>> proxies_;
};

TEST_F(NodeFaultTest, PartitionedClientCatchesUpAndEveryClientHoldsTheSameRoom) {
    ServerProcess& bobPath = *proxies_[1];
    bobPath.signal(SIGUSR1);
    ASSERT_TRUE(printed(bobPath, "fault-proxy: partitioned"));
    // The room moves on both ways while bob is cut off: shorter than a peer time-out, so ENet resends.
    int32_t view = ann().allocateViewId();
    ann().instantiate(view, "Player", {1, 2, 3}, {});
    for (int i = 1; i <= 5; ++i) {
        ann().setRoomProperties({{"RoomTime", Value(float(i))}});
        ann().rpc(view, "SyncDamage", {Value(int32_t(i))}, RpcTarget::AllBuffered);
    }
    cid().setLocalPlayerProperties({{"Team", Value(std::string("Recon"))}});
    bob().setLocalPlayerProperties({{"Kills", Value(int32_t(3))}});
    ASSERT_TRUE(until([&] {
        const Player* c = ann().player(cid().localPlayer()->actorNumber);
        return probes_[2]->rpcs.size() == 5 && c && c->customProperties.count("Team");
    })) << "the clients outside the partition kept playing";
    EXPECT_TRUE(probes_[1]->rpcs.empty()) << "the partition let traffic through";
    EXPECT_FALSE(ann().player(bob().localPlayer()->actorNumber)->customProperties.count("Kills"));
    bobPath.signal(SIGUSR2);
    ASSERT_TRUE(printed(bobPath, "fault-proxy: healed"));

    auto converged = [&] {
        std::string first = RoomSnapshot(ann(), view);
        for (auto& c : clients_)
            if (RoomSnapshot(*c, view) != first) return false;
        return probes_[1]->rpcs.size() == 5 && first.find("Kills") != std::string::npos;
    };
    EXPECT_TRUE(until(converged)) << RoomSnapshot(ann(), view) << "\n"
                                  << RoomSnapshot(bob(), view) << "\n"
                                  << RoomSnapshot(cid(), view);
    for (int who : {1, 2}) {
        ASSERT_EQ(probes_[who]->rpcs.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(probes_[who]->rpcs[i].args.at(0), Value(int32_t(i + 1)))
                << "calls arrive in the order sent";
    }
    EXPECT_NE(RoomSnapshot(bob(), view).find("RoomTime"), std::string::npos);
}

TEST_F(NodeFaultTest, ClientWhosePathDiesIsDroppedAndTheOthersAreTold) {
    int32_t cidActor = cid().localPlayer()->actorNumber;
    proxies_[2]->terminate(SIGKILL);  // cid's path is gone: not a packet either way, no goodbye
    ASSERT_TRUE(until([&] { return ann().players().size() == 2 && bob().players().size() == 2; },
                      std::chrono::seconds(60)))
        << server_.output();
    EXPECT_TRUE(probes_[0]->has("player left " + std::to_string(cidActor)));
    EXPECT_TRUE(probes_[1]->has("player left " + std::to_string(cidActor)));
    EXPECT_TRUE(printed(server_, "timed out")) << server_.output();
    EXPECT_EQ(RoomSnapshot(ann(), 0), RoomSnapshot(bob(), 0));
    // The two left keep playing through their own damaged paths.
    ann().setRoomProperties({{"RoomTime", Value(42.0f)}});
    EXPECT_TRUE(until([&] {
        auto& props = bob().room()->customProperties;
        return props.count("RoomTime") && props.at("RoomTime") == Value(42.0f);
    }));
}

}  // namespace
