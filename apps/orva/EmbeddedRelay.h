// EmbeddedRelay.h -- the room relay of a run without a server (`orva sim`, `orva play`): a relay on an
// in-process network that its owner steps each frame.
#pragma once

#include <cstdint>
#include <memory>

#include "net/LoopbackTransport.h"

namespace orva::room {
class RoomServer;
}

namespace orva::app {

// The room relay of a run without a server: on an in-process network its owner steps each frame.
class EmbeddedRelay {
  public:
    explicit EmbeddedRelay(uint64_t seed);
    ~EmbeddedRelay();
    net::LoopbackNetwork& network() { return network_; }
    std::unique_ptr<net::Transport> Connect(const net::LinkConditions& link);
    void Step(float seconds);  // advances the network's clock and serves the relay

  private:
    net::LoopbackNetwork network_;
    std::unique_ptr<net::Transport> listener_;
    std::unique_ptr<room::RoomServer> server_;
};

}  // namespace orva::app
