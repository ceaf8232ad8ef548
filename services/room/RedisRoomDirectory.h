// RedisRoomDirectory.h -- the room directory kept in Redis, shared by every relay node of a deployment.
// A node's entries carry its time-to-live, refreshed by each heartbeat, so they expire together with it.
#pragma once

#include <memory>

#include "services/common/RedisClient.h"
#include "services/room/RoomDirectory.h"

namespace orva::room {

class RedisRoomDirectory : public RoomDirectory {
  public:
    // keyPrefix keeps deployments sharing one Redis apart.
    explicit RedisRoomDirectory(services::redis::RedisOptions options, std::string keyPrefix = "orva:dir:");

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

    services::redis::RedisClient& client() { return client_; }

  private:
    std::string claimKey(const std::string& lobby, const std::string& name) const;
    void logBad(const std::string& what) const;

    services::redis::RedisClient client_;
    std::string prefix_;
    net::LogSink log_;
};

}  // namespace orva::room
