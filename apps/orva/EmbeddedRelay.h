// EmbeddedRelay.h -- the room relay of a run without a server (`orva sim`, `orva play`): a relay on an
// in-process network that its owner steps each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/LoopbackTransport.h"

namespace orva::room {
class RoomServer;
class DirectorySync;
class MemoryRoomDirectory;
}  // namespace orva::room

namespace orva::app {

// The room relay of a run without a server: on an in-process network its owner steps each frame.
// With several nodes, they are one region sharing an in-process directory, and new connections are
// dealt out among them in turn; redirects say which node a client moves to.
class EmbeddedRelay {
  public:
    explicit EmbeddedRelay(uint64_t seed, int nodes = 1);
    ~EmbeddedRelay();
    net::LoopbackNetwork& network() { return network_; }
    std::unique_ptr<net::Transport> Connect(const net::LinkConditions& link);
    // A connection to the node at address (an embedded node's name); null when no node has it.
    std::unique_ptr<net::Transport> ConnectTo(const std::string& address, const net::LinkConditions& link);
    void Step(float seconds);  // advances the network's clock and serves the relay
    int nodes() const { return int(nodes_.size()); }
    int redirects() const { return redirects_; }

  private:
    struct Node;
    net::LoopbackNetwork network_;
    std::unique_ptr<room::MemoryRoomDirectory> directory_;
    std::vector<std::unique_ptr<Node>> nodes_;
    size_t nextNode_ = 0;
    int redirects_ = 0;
};

}  // namespace orva::app
