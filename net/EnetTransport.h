// EnetTransport.h -- the transport over UDP: ENet channel 0 reliable-ordered, channel 1 unreliable-sequenced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace orva::net {

struct EnetOptions {
    size_t maxPeers = 4095;     // ENet's own ceiling
    int socketBufferBytes = 0;  // 0 keeps ENet's default send/receive buffers
    // ENet hosts sharing the one port (SO_REUSEPORT: the kernel keeps each client on one socket), each
    // with up to maxPeers peers; past one host's 4,095-peer ceiling. Peers of all hosts are one set.
    int hosts = 1;
};

// A server bound to host:port (port 0 picks a free one; port() tells which). nullptr with *error on failure.
std::unique_ptr<Transport> ListenEnet(const std::string& host, uint16_t port, const EnetOptions& options,
                                      std::string* error, uint16_t* boundPort = nullptr);
// A client connecting to host:port; Connected or Disconnected arrives through poll().
std::unique_ptr<Transport> ConnectEnet(const std::string& host, uint16_t port, std::string* error);

}  // namespace orva::net
