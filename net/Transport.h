// Transport.h -- what every transport offers: peers, and datagrams on two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orva::net {

// Reliable-ordered carries everything but state streams; unreliable-sequenced drops late arrivals.
// Voice has a channel of its own so that its sequencing never drops a newer state update.
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1, Voice = 2 };
constexpr size_t kChannelCount = 3;

using PeerId = uint32_t;
constexpr PeerId kServerPeer = 0;  // the one peer a client transport talks to

struct TransportEvent {
    enum class Kind : uint8_t { Connected, Disconnected, Received };
    Kind kind = Kind::Received;
    PeerId peer = 0;
    Channel channel = Channel::Reliable;
    bool timedOut = false;  // Disconnected: the other side went silent instead of saying goodbye
    std::vector<uint8_t> data;
};

// One endpoint. A server transport has many peers (ids from 1); a client transport has kServerPeer.
// Single-threaded: every call comes from the thread that owns the endpoint.
class Transport {
  public:
    virtual ~Transport() = default;
    // Next event, waiting at most timeoutMs for one (0: never wait). False when there is none.
    virtual bool poll(TransportEvent& event, int timeoutMs = 0) = 0;
    // Queues one datagram; false when the peer is unknown or gone.
    virtual bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size) = 0;
    // Pushes queued datagrams onto the wire.
    virtual void flush() {}
    // Bytes sent to the peer that it has not received yet (queued, in flight or unacknowledged).
    virtual size_t pendingBytes(PeerId /*peer*/) const { return 0; }
    // Closes the connection after what was queued to it; the peer sees Disconnected.
    virtual void disconnect(PeerId peer) = 0;
};

}  // namespace orva::net
