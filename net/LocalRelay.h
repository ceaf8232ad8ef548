// LocalRelay.h -- a relay run inside this process, for offline play; the room service provides it.
#pragma once

#include <functional>
#include <memory>

#include "net/Transport.h"

namespace orva::net {

class LocalRelay {
  public:
    virtual ~LocalRelay() = default;
    // A client endpoint linked to this relay over the in-process network.
    virtual std::unique_ptr<Transport> connect() = 0;
    // Moves the in-process network to nowMs and lets the relay handle what arrived.
    virtual void service(double nowMs) = 0;
};
using LocalRelayFactory = std::function<std::unique_ptr<LocalRelay>()>;

}  // namespace orva::net
