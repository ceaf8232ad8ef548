// RoomServer.h -- the room relay: lobby, rooms, actors, properties, networked objects, buffered calls, trust
// rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/Log.h"
#include "net/Message.h"
#include "net/Transport.h"
#include "services/room/DirectorySync.h"

namespace orva::room {

using net::LogLevel;
using net::LogSink;

struct RoomServerConfig {
    // What clients decode with. The relay reads with net::RelayInboundLimits of it and builds every
    // message and frame it sends to fit it.
    net::MessageLimits clientLimits;
    size_t maxReliableFrameBytes = 64 * 1024;  // incoming datagrams above these drop the peer
    size_t maxUnreliableFrameBytes = 1400;
    size_t outUnreliableFrameBytes = 1100;  // outgoing frames stay below one UDP datagram
    size_t outReliableFrameBytes = 16 * 1024;
    double messagesPerSecond = 400;  // per peer, token bucket
    double messageBurst = 800;
    double bytesPerSecond = 512 * 1024;
    double byteBurst = 1024 * 1024;
    // Voice frames per peer: one every 20 ms while talking, with room for jitter; the rest are dropped.
    double voiceFramesPerSecond = 60;
    double voiceBurst = 25;
    int64_t helloTimeoutMs = 10000;
    int64_t clockStartMs =
        0;  // what the server clock reads when the relay starts (tests start it near a wrap)
    int64_t lobbyUpdateIntervalMs = 200;  // room-list and statistics updates are coalesced
    size_t maxNameBytes = 128;
    size_t maxPropertyKeys = 256;          // per room or player table; at most clientLimits' elements
    size_t maxLobbyKeys = 32;              // properties a room lists in the lobby
    size_t maxListedPropertyBytes = 2048;  // of one room's listed values; keys past it are not listed
    size_t maxCachedEntries = 8192;        // buffered calls, cached events and objects per room
    size_t maxRoomsPerLobby = 20000;
    // Byte budgets of what peers can make the relay hold; growth past one is refused with
    // BudgetExceeded, new rooms past the server's with ServerFull, a reader past its backlog is dropped.
    size_t maxPropertyTableBytes = 32 * 1024;      // one room's or one player's properties
    size_t maxRoomBytes = 4 * 1024 * 1024;         // a room's tables and its buffered calls, events, objects
    size_t maxServerBytes = 512 * 1024 * 1024;     // every room together
    size_t maxPeerBacklogBytes = 8 * 1024 * 1024;  // sent to one peer and not yet received by it
    size_t maxFriendQueries = 128;                 // so one answer fits one message
    size_t logLinesPerWindow = 5;  // per peer and kind of line (refusals, creates, joins, leaves)
    int64_t logWindowMs = 10000;
    LogSink log;  // nothing logged when empty
    // The other nodes of the region, their rooms and players; none: this relay is the whole region.
    // Its owner starts it before the relay serves and stops it after.
    std::shared_ptr<DirectorySync> directory;
};

class RoomServer {
  public:
    RoomServer(net::Transport& transport, RoomServerConfig config = {});
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Handles every waiting transport event (waiting up to waitMs for the first), runs the timers of
    // rooms and lobbies, and sends each peer's pending messages as one frame per channel.
    void update(int64_t nowMs, int waitMs = 0);
    void receive(int64_t nowMs, int waitMs = 0);
    void tick(int64_t nowMs);
    void flush();

    struct Stats {
        size_t peers = 0, rooms = 0, playersInRooms = 0, playersInLobby = 0;
        uint64_t messagesIn = 0, messagesOut = 0, framesOut = 0, refused = 0, dropped = 0, peersDropped = 0;
        size_t lobbies = 0, roomBytes = 0, largestRoomBytes = 0;
        uint64_t logLinesSuppressed = 0;
        uint64_t bytesIn = 0, bytesOut = 0, peersTimedOut = 0;
        // The reasons behind `refused` and `peersDropped`, indexed by ErrorCode.
        std::array<uint64_t, net::kErrorCodeCount> refusedBy{}, peersDroppedBy{};
        // The reasons behind `dropped`: a call or update for a view that is gone, or one the sender
        // may not send.
        uint64_t droppedViewGone = 0, droppedNotOwner = 0;
        uint64_t voiceFramesIn = 0, voiceFramesOut = 0, droppedVoiceRate = 0;
    };
    Stats stats() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orva::room
