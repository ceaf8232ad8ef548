// MemoryRoomDirectory.h -- the room directory inside one process, for several relays of one process
// (tests, `orva sim`) and as the reference the networked directories are held to.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "services/room/RoomDirectory.h"

namespace orva::room {

class MemoryRoomDirectory final : public RoomDirectory {
  public:
    using Clock = std::function<int64_t()>;  // milliseconds
    // Without a clock, the steady clock; tests pass one they drive to expire nodes.
    explicit MemoryRoomDirectory(Clock clock = {});

    bool registerNode(const DirectoryNode& node, int64_t ttlMs) override;
    void dropNode(const std::string& nodeId) override;
    DirectoryClaim claimRoom(const std::string& lobby, const std::string& name,
                             const std::string& nodeId) override;
    void releaseRoom(const std::string& lobby, const std::string& name, const std::string& nodeId) override;
    bool publishRooms(const std::string& nodeId, const std::vector<DirectoryRoom>& rooms) override;
    bool publishPlayers(const std::string& nodeId, const std::vector<DirectoryUser>& users) override;
    std::vector<DirectoryNode> nodes(const std::string& region) override;
    std::vector<DirectoryRoom> rooms(const std::string& region) override;
    std::optional<DirectoryNode> locateRoom(const std::string& lobby, const std::string& name) override;
    std::vector<DirectoryUser> findUsers(const std::vector<std::string>& userIds) override;

  private:
    struct Node {
        DirectoryNode info;
        int64_t expiresAtMs = 0;
        int64_t registeredAtMs = 0;
        std::vector<DirectoryRoom> rooms;
        std::vector<DirectoryUser> users;
    };
    using RoomKey = std::pair<std::string, std::string>;  // lobby, name

    void expire();  // with mu_ held
    bool live(const std::string& nodeId) const;

    Clock clock_;
    std::mutex mu_;
    std::map<std::string, Node> nodes_;
    std::map<RoomKey, std::string> claims_;  // to the holding node
};

}  // namespace orva::room
