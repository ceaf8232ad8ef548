// NetCluster.h -- one in-process relay and N worlds on the loopback network, stepped in turn with a fixed
// frame.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "net/LoopbackTransport.h"
#include "net/client/NetworkSession.h"
#include "net/client/RoomClient.h"
#include "services/room/MemoryRoomDirectory.h"
#include "services/room/RoomServer.h"

namespace orva::test {

struct NetClusterOptions {
    size_t worlds = 2;
    float frameSeconds = 1.0f / 60;
    net::LinkConditions link;  // both directions of every world's link
    uint64_t seed = 1;
    std::string appVersion = "1";
    bool connect = true;  // connect every world's client before the constructor returns
    // Relay nodes of one region sharing an in-process directory; world i starts on node i % nodes.
    // With one node there is no directory and the relay is as it always was.
    size_t nodes = 1;
    int64_t heartbeatMs = 1000, ttlMs = 5000;
    int64_t heartbeatStaggerMs = 0;  // node k's heartbeats run k times this much behind node 0's
    // A directory of the test's own (one that stalls, say) in place of the in-process one, even for
    // one node. The nodes' workers then run on their own threads by the steady clock, not pumped by
    // the network's; the directory must outlive the cluster.
    room::RoomDirectory* directory = nullptr;
    size_t maxQueuedDirectoryJobs = room::DirectorySyncConfig{}.maxQueuedJobs;
};

// Link conditions for scenarios that run both clean and over a bad network (latency, jitter, loss and
// reordered unreliable datagrams).
struct NamedLink {
    const char* name;
    net::LinkConditions link;
};
inline const NamedLink kCleanLink{"Clean", {}};
inline const NamedLink kLossyReorderedLink{"LossyReordered", {60, 20, 5, 10, 0}};
// Names a parameterised test by its link (the INSTANTIATE_TEST_SUITE_P name generator).
template <class ParamInfo>
std::string LinkName(const ParamInfo& info) {
    return info.param.name;
}

class NetCluster {
  public:
    explicit NetCluster(NetClusterOptions options = {});
    ~NetCluster();

    size_t size() const { return worlds_.size(); }
    engine::World& world(size_t i) { return *worlds_[i]; }
    net::NetworkSession& session(size_t i) { return net::NetworkSession::Of(*worlds_[i]); }
    net::RoomClient& client(size_t i) { return session(i).client(); }
    room::RoomServer& server(size_t node = 0) { return *nodes_[node].server; }
    net::LoopbackNetwork& network() { return network_; }
    // Every node's lines, each after its node's address ("relay1: ...") when there are several.
    // A copy: with a directory of the test's own, the nodes' workers log from their threads too.
    std::vector<std::string> serverLog() const {
        std::lock_guard lock(logMutex_);
        return serverLog_;
    }
    size_t nodeCount() const { return nodes_.size(); }
    static std::string NodeAddress(size_t node) {
        return node == 0 ? "relay" : "relay" + std::to_string(node);
    }
    room::MemoryRoomDirectory* directory() { return directory_.get(); }
    room::DirectorySync* sync(size_t node) { return nodes_[node].sync.get(); }
    // The node's heartbeat stops but the node serves on, as one cut off from the directory; with
    // serving false it also stops running, as a node that died.
    void StopHeartbeat(size_t node, bool serving = true);
    // The node world i connects to from now on (its next ConnectUsingSettings).
    void SetHomeNode(size_t world, size_t node);

    // World 0 creates the room `name` and every other world joins it, then the traffic settles; false
    // when a world did not get in.
    bool EnterRoom(const std::string& name);
    // Adds a world (a later joiner); connected when connect is true.
    engine::World& AddWorld(bool connect = true);
    // Every world's session builds instantiated objects with this.
    void SetTemplateFactory(net::NetworkSession::TemplateFactory factory);

    // One frame: the network clock moves, the relay runs, then each world runs a frame, in order.
    void Step(int frames = 1);
    // Steps until done() holds; false after timeoutSeconds of simulated time.
    bool StepUntil(const std::function<bool()>& done, float timeoutSeconds = 20);
    // Enough frames for whatever is in flight to land, retransmissions included.
    void Settle();

  private:
    NetClusterOptions options_;
    net::LoopbackNetwork network_;
    struct Node {
        std::unique_ptr<net::Transport> listener;
        std::shared_ptr<room::DirectorySync> sync;
        std::unique_ptr<room::RoomServer> server;
        bool beating = true, serving = true;
        int64_t firstBeatMs = 0;
    };
    std::unique_ptr<room::MemoryRoomDirectory> directory_;
    std::vector<Node> nodes_;
    std::vector<size_t> home_;  // per world
    std::vector<std::unique_ptr<engine::World>> worlds_;
    mutable std::mutex logMutex_;
    std::vector<std::string> serverLog_;
    net::NetworkSession::TemplateFactory factory_;
};

}  // namespace orva::test
