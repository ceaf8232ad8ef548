// RoomDirectory.h -- the registry the relay nodes of one deployment share: live nodes, who hosts which
// room, and where each player is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/Value.h"

namespace orva::room {

// One lobby's counts on one node, what the lobby statistics add up.
struct DirectoryLobbyStats {
    std::string lobby;
    uint32_t rooms = 0, players = 0, playersInRooms = 0, playersInLobby = 0;
};

struct DirectoryNode {
    std::string id;
    std::string region;
    std::string address;              // host:port, what clients connect to
    uint32_t players = 0, rooms = 0;  // the node's load, for placing new rooms
    // How old the load figures are: when registering, since the relay counted them; when read back,
    // since then as well, so a reader can weigh every node as it stood at one moment.
    int64_t ageMs = 0;
    std::vector<DirectoryLobbyStats> lobbies;
};

struct DirectoryRoom {
    std::string lobby;  // the relay's lobby key: names are unique within one lobby
    std::string name;
    std::string nodeId;
    uint32_t players = 0;    // active players
    bool hasSecret = false;  // a password room: joined by name only, never at random
    net::ValueTable info;    // the room-info table the lobby's room list carries
};

struct DirectoryUser {
    std::string userId;
    std::string lobby;
    std::string nodeId;
    std::string roomName;  // empty: in the lobby
};

// Who holds a room name after claimRoom; reached is false when the directory could not be asked.
struct DirectoryClaim {
    bool reached = false;
    std::string owner;  // the claiming node when it won (or held it already), else the holder
    bool ours(const std::string& nodeId) const { return reached && owner == nodeId; }
};

// Every call may block on a round trip, so a relay calls them from a worker thread (DirectorySync),
// never from its network thread. Implementations are safe to call from several threads. A node's
// room list, players and claims belong to its registration: they vanish when it expires or is dropped.
class RoomDirectory {
  public:
    virtual ~RoomDirectory() = default;

    // Registers or refreshes a node (the heartbeat); it is live for ttlMs after the call.
    virtual bool registerNode(const DirectoryNode& node, int64_t ttlMs) = 0;
    virtual void dropNode(const std::string& nodeId) = 0;

    // Atomic across nodes: two nodes never both win one name of a lobby. Claiming a name the node
    // already holds succeeds again. A claim of a node that is not live fails to the caller's loss.
    virtual DirectoryClaim claimRoom(const std::string& lobby, const std::string& name,
                                     const std::string& nodeId) = 0;
    // Frees the name only when nodeId holds it.
    virtual void releaseRoom(const std::string& lobby, const std::string& name,
                             const std::string& nodeId) = 0;

    // Replace the node's published rooms (the visible ones) and players, sent with each heartbeat.
    virtual bool publishRooms(const std::string& nodeId, const std::vector<DirectoryRoom>& rooms) = 0;
    virtual bool publishPlayers(const std::string& nodeId, const std::vector<DirectoryUser>& users) = 0;

    // Live nodes and their published rooms; an empty region means every region.
    virtual std::vector<DirectoryNode> nodes(const std::string& region) = 0;
    virtual std::vector<DirectoryRoom> rooms(const std::string& region) = 0;
    // The live node that holds the name, if any.
    virtual std::optional<DirectoryNode> locateRoom(const std::string& lobby, const std::string& name) = 0;
    // The users among userIds that a live node has published, in no particular order.
    virtual std::vector<DirectoryUser> findUsers(const std::vector<std::string>& userIds) = 0;
};

}  // namespace orva::room
