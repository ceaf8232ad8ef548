// LoopbackTransport.h -- deterministic in-process transport with latency, jitter, loss and reordering per
// link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace orva::net {

// Conditions of one direction of a link. Loss drops unreliable datagrams; on the reliable channel each
// lost attempt costs one retransmission timeout, and ordering holds later datagrams behind it.
struct LinkConditions {
    double latencyMs = 0;       // one way
    double jitterMs = 0;        // uniform extra delay in [0, jitterMs]
    double lossPercent = 0;     // per attempt, both channels
    double reorderPercent = 0;  // unreliable datagrams given an extra delay of up to 2 x latency + jitter
    double retransmitMs = 0;    // reliable resend delay after a loss; 0 = 2 x latency + jitter + 10
};

// The simulated network: endpoints by address and one manual clock, so runs repeat exactly.
class LoopbackNetwork {
  public:
    explicit LoopbackNetwork(uint64_t seed = 1);
    ~LoopbackNetwork();
    LoopbackNetwork(const LoopbackNetwork&) = delete;
    LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

    double nowMs() const;
    void advance(double ms);  // time only moves when told

    // A server endpoint at address; nullptr when the address is taken.
    std::unique_ptr<Transport> listen(const std::string& address);
    // A client endpoint linked to the server at address; with no server there, it sees Disconnected.
    // `up` applies from client to server, `down` from server to client.
    std::unique_ptr<Transport> connect(const std::string& address, LinkConditions up = {},
                                       LinkConditions down = {});
    // The client goes silent without a goodbye (a crash, a lost network): the server sees a timed-out
    // Disconnected after timeoutMs; the client's own endpoint stays as it is.
    void vanish(Transport& client, double timeoutMs = 5000);
    // Changes the conditions of an existing client's link.
    void setConditions(Transport& client, LinkConditions up, LinkConditions down);

    struct Counters {
        uint64_t sent = 0, delivered = 0, dropped = 0, retransmitted = 0;
    };
    Counters counters() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace orva::net
