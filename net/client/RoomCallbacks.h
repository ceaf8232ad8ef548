// RoomCallbacks.h -- the records the room client hands out and the callback interfaces it calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/Message.h"
#include "net/Value.h"

namespace orva::net {

// One member of the current room, as this client last heard of it.
struct Player {
    int32_t actorNumber = 0;
    std::string nickName;
    std::string userId;  // empty unless the room publishes user ids
    ValueTable customProperties;
    bool isLocal = false;
    bool isInactive = false;
    bool isMasterClient = false;
};

// A room as listed in the lobby: only its lobby-listed properties are known.
struct RoomInfo {
    std::string name;
    int32_t playerCount = 0;
    int32_t maxPlayers = 0;
    bool isOpen = true;
    bool removed = false;  // in an update: the room is gone or no longer listed
    ValueTable customProperties;
};

struct RoomOptions {
    int32_t maxPlayers = 0;  // 0 = no limit
    bool isOpen = true;
    bool isVisible = true;
    std::vector<std::string> lobbyKeys;  // custom properties shown in the room list
    bool cleanupOnLeave = true;          // a leaver's objects, buffered calls and cached events go with it
    int32_t emptyRoomTtlMs = 0;
    int32_t playerTtlMs = 0;  // how long a player who left as inactive keeps its place
    bool publishUserId = false;
    ValueTable customProperties;
    // Joining by name must then carry the same secret; never listed or sent to other clients.
    Bytes joinSecret;
};

struct LobbyStatistics {
    int32_t rooms = 0, players = 0, playersInRooms = 0, playersInLobby = 0;
};

struct FriendInfo {
    std::string userId;
    bool isOnline = false;
    std::string roomName;  // empty when not in a room
};

struct RaiseEventOptions {
    EventReceivers receivers = EventReceivers::Others;
    std::vector<int32_t> targetActors;  // when given, only these actors receive it (never cached)
    EventCaching caching = EventCaching::DoNotCache;
};

struct InstantiateInfo {
    int32_t viewId = 0;
    std::string templateName;
    Vec3Value position;
    QuatValue rotation;
    ValueArray data;
    int32_t owner = 0;  // 0 = the room
    int32_t creator = 0;
    int64_t serverTimeMs = 0;
};

struct RpcInfo {
    int32_t viewId = 0;
    std::string method;
    ValueArray args;
    int32_t sender = 0;
    int64_t serverTimeMs = 0;
};

class ConnectionCallbacks {
  public:
    virtual ~ConnectionCallbacks() = default;
    virtual void onConnected() {}  // the relay accepted this client
    virtual void onDisconnected(ErrorCode /*code*/, const std::string& /*reason*/) {}
};

class LobbyCallbacks {
  public:
    virtual ~LobbyCallbacks() = default;
    virtual void onJoinedLobby() {}
    virtual void onLeftLobby() {}
    virtual void onRoomListUpdate(const std::vector<RoomInfo>& /*changed*/) {}
    virtual void onLobbyStatisticsUpdate(const LobbyStatistics&) {}
};

class MatchmakingCallbacks {
  public:
    virtual ~MatchmakingCallbacks() = default;
    virtual void onCreatedRoom() {}
    virtual void onCreateRoomFailed(ErrorCode, const std::string& /*reason*/) {}
    virtual void onJoinedRoom() {}
    virtual void onJoinRoomFailed(ErrorCode, const std::string& /*reason*/) {}
    virtual void onJoinRandomFailed(ErrorCode, const std::string& /*reason*/) {}
    virtual void onLeftRoom() {}
    virtual void onFriendListUpdate(const std::vector<FriendInfo>&) {}
    // Any other refused operation, e.g. a property write whose expected values no longer held.
    virtual void onOperationFailed(Op, ErrorCode, const std::string& /*reason*/) {}
};

class InRoomCallbacks {
  public:
    virtual ~InRoomCallbacks() = default;
    virtual void onPlayerEnteredRoom(const Player&) {}
    virtual void onPlayerLeftRoom(const Player&) {}
    virtual void onRoomPropertiesUpdate(const ValueTable& /*changed*/) {}
    virtual void onPlayerPropertiesUpdate(const Player& /*target*/, const ValueTable& /*changed*/) {}
    virtual void onMasterClientSwitched(const Player& /*newMaster*/) {}
};

// Raw room events (code, content, sender actor).
class EventCallbacks {
  public:
    virtual ~EventCallbacks() = default;
    virtual void onEvent(int32_t code, const Value& content, int32_t sender) = 0;
};

// Networked-object traffic; the engine glue turns these into objects and component calls.
class ObjectCallbacks {
  public:
    virtual ~ObjectCallbacks() = default;
    virtual void onInstantiate(const InstantiateInfo&) {}
    virtual void onDestroy(int32_t /*viewId*/) {}
    virtual void onRpc(const RpcInfo&) {}
    virtual void onState(int32_t /*viewId*/, int32_t /*sender*/, const Bytes& /*data*/) {}
    virtual void onVoice(int32_t /*sender*/, const Bytes& /*frame*/) {}
};

}  // namespace orva::net
