// LatchedDirectory.h -- a room directory whose requests (claims, look-ups) wait while it is shut, as
// behind a stalled Redis. The heartbeat's calls pass, so the nodes stay listed meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>

#include "services/room/MemoryRoomDirectory.h"

namespace orva::test {

// Requests go through pass() before they reach inner_, and pass() has let go of mu_ by the time it
// returns. A request that is held up therefore blocks neither the heartbeat's calls nor shut(),
// open() and waiting().
class LatchedDirectory final : public room::RoomDirectory {
  public:
    // Lets go of requests still held in pass(), since a condition variable must not be destroyed
    // with threads waiting on it. The threads themselves must be done with this object before it
    // is destroyed.
    ~LatchedDirectory() override { open(); }

    // Holds back requests that reach pass() from now on; one already past it carries on.
    void shut() {
        std::lock_guard lock(mu_);
        shut_ = true;
    }
    void open() {
        {
            std::lock_guard lock(mu_);
            shut_ = false;
        }
        // Notified after the lock is released, so woken threads need not queue behind this one,
        // and to all, as several requests may be waiting.
        cv_.notify_all();
    }
    // Requests waiting on the latch now.
    size_t waiting() const {
        std::lock_guard lock(mu_);
        return waiting_;
    }

    bool registerNode(const room::DirectoryNode& node, int64_t ttlMs) override {
        return inner_.registerNode(node, ttlMs);
    }
    void dropNode(const std::string& nodeId) override { inner_.dropNode(nodeId); }
    room::DirectoryClaim claimRoom(const std::string& lobby, const std::string& name,
                                   const std::string& nodeId) override {
        pass();
        return inner_.claimRoom(lobby, name, nodeId);
    }
    void releaseRoom(const std::string& lobby, const std::string& name, const std::string& nodeId) override {
        pass();
        inner_.releaseRoom(lobby, name, nodeId);
    }
    bool publishRooms(const std::string& nodeId, const std::vector<room::DirectoryRoom>& rooms) override {
        return inner_.publishRooms(nodeId, rooms);
    }
    bool publishPlayers(const std::string& nodeId, const std::vector<room::DirectoryUser>& users) override {
        return inner_.publishPlayers(nodeId, users);
    }
    std::vector<room::DirectoryNode> nodes(const std::string& region) override {
        return inner_.nodes(region);
    }
    std::vector<room::DirectoryRoom> rooms(const std::string& region) override {
        return inner_.rooms(region);
    }
    std::optional<room::DirectoryNode> locateRoom(const std::string& lobby,
                                                  const std::string& name) override {
        pass();
        return inner_.locateRoom(lobby, name);
    }
    std::vector<room::DirectoryUser> findUsers(const std::vector<std::string>& userIds) override {
        pass();
        return inner_.findUsers(userIds);
    }

  private:
    // The wait gives up mu_ while shut, so two held requests show as waiting() == 2. When open,
    // the count goes up and down under one hold of the lock and waiting() does not see it.
    void pass() {
        std::unique_lock lock(mu_);
        ++waiting_;
        cv_.wait(lock, [&] { return !shut_; });
        --waiting_;
    }

    room::MemoryRoomDirectory inner_;  // on the steady clock: the nodes' workers beat in real time
    // Guards shut_ and waiting_, not inner_; mutable so that the const waiting() can lock it.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool shut_ = false;
    size_t waiting_ = 0;
};

}  // namespace orva::test
