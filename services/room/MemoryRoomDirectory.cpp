// MemoryRoomDirectory.cpp -- nodes expire lazily, on the next call after their time-to-live.
#include "services/room/MemoryRoomDirectory.h"

#include <chrono>

namespace orva::room {

// A supplied clock lets the caller control expiry; an empty one is replaced by the steady clock in
// milliseconds.
MemoryRoomDirectory::MemoryRoomDirectory(Clock clock) : clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
}

// The caller must hold mu_. Nodes go first, then the claims whose owner is gone, so after this
// call each claim names a node in nodes_. A node registered at 1000 for 5000 is gone at 6000
// exactly.
void MemoryRoomDirectory::expire() {
    int64_t now = clock_();
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = it->second.expiresAtMs <= now ? nodes_.erase(it) : std::next(it);
    for (auto it = claims_.begin(); it != claims_.end();)
        it = nodes_.count(it->second) ? std::next(it) : claims_.erase(it);
}

bool MemoryRoomDirectory::live(const std::string& nodeId) const {
    return nodes_.count(nodeId) != 0;
}

// A live node keeps its claims, rooms and users, as only its info and times are replaced. One
// whose time ran out is removed by expire() first, together with its claims, and starts empty.
bool MemoryRoomDirectory::registerNode(const DirectoryNode& node, int64_t ttlMs) {
    std::lock_guard lock(mu_);
    expire();
    Node& n = nodes_[node.id];
    n.info = node;
    n.registeredAtMs = clock_();
    n.expiresAtMs = n.registeredAtMs + ttlMs;
    return true;
}

void MemoryRoomDirectory::dropNode(const std::string& nodeId) {
    std::lock_guard lock(mu_);
    nodes_.erase(nodeId);
    // With the node gone, this also removes its claims.
    expire();
}

// The first claim wins, and the answer names the owner whoever asks, so a node may repeat its own
// claim harmlessly. A node that is not registered gets no claim and no owner is filled in, though
// reached is still true.
DirectoryClaim MemoryRoomDirectory::claimRoom(const std::string& lobby, const std::string& name,
                                              const std::string& nodeId) {
    std::lock_guard lock(mu_);
    expire();
    DirectoryClaim c;
    c.reached = true;
    auto it = claims_.find({lobby, name});
    if (it != claims_.end()) {
        c.owner = it->second;
    } else if (live(nodeId)) {
        claims_[{lobby, name}] = nodeId;
        c.owner = nodeId;
    }
    return c;
}

void MemoryRoomDirectory::releaseRoom(const std::string& lobby, const std::string& name,
                                      const std::string& nodeId) {
    std::lock_guard lock(mu_);
    auto it = claims_.find({lobby, name});
    // Only the owner can release, so a late release from a node that lost the room leaves the new
    // owner's claim alone.
    if (it != claims_.end() && it->second == nodeId) claims_.erase(it);
}

// Replaces the node's whole list, and returns false if the node is not registered or has expired.
// Each entry is stamped with the publishing node's id, whatever the caller put there.
bool MemoryRoomDirectory::publishRooms(const std::string& nodeId, const std::vector<DirectoryRoom>& rooms) {
    std::lock_guard lock(mu_);
    expire();
    auto it = nodes_.find(nodeId);
    if (it == nodes_.end()) return false;
    it->second.rooms = rooms;
    for (auto& r : it->second.rooms) r.nodeId = nodeId;
    return true;
}

bool MemoryRoomDirectory::publishPlayers(const std::string& nodeId, const std::vector<DirectoryUser>& users) {
    std::lock_guard lock(mu_);
    expire();
    auto it = nodes_.find(nodeId);
    if (it == nodes_.end()) return false;
    it->second.users = users;
    for (auto& u : it->second.users) u.nodeId = nodeId;
    return true;
}

std::vector<DirectoryNode> MemoryRoomDirectory::nodes(const std::string& region) {
    std::lock_guard lock(mu_);
    expire();
    std::vector<DirectoryNode> out;
    int64_t now = clock_();
    for (auto& [id, n] : nodes_)
        if (region.empty() || n.info.region == region) {
            out.push_back(n.info);
            // Adds the time since registration to the age the node sent: 400 at registration, read
            // 300 later, gives 700. Only the returned copy changes, so repeated reads do not add
            // up.
            out.back().ageMs += std::max<int64_t>(0, now - n.registeredAtMs);
        }
    return out;
}

std::vector<DirectoryRoom> MemoryRoomDirectory::rooms(const std::string& region) {
    std::lock_guard lock(mu_);
    expire();
    std::vector<DirectoryRoom> out;
    // An empty region selects the rooms of every live node.
    for (auto& [id, n] : nodes_)
        if (region.empty() || n.info.region == region) out.insert(out.end(), n.rooms.begin(), n.rooms.end());
    return out;
}

std::optional<DirectoryNode> MemoryRoomDirectory::locateRoom(const std::string& lobby,
                                                             const std::string& name) {
    std::lock_guard lock(mu_);
    expire();
    auto it = claims_.find({lobby, name});
    if (it == claims_.end()) return std::nullopt;
    // at() finds the owner because expire() has just removed claims without a node.
    return nodes_.at(it->second).info;
}

std::vector<DirectoryUser> MemoryRoomDirectory::findUsers(const std::vector<std::string>& userIds) {
    std::lock_guard lock(mu_);
    expire();
    // The set makes repeated ids in the request harmless. Results follow the order of the nodes,
    // not of the request; ids nobody published are absent, and a user published by two nodes
    // appears twice.
    std::set<std::string> wanted(userIds.begin(), userIds.end());
    std::vector<DirectoryUser> out;
    for (auto& [id, n] : nodes_)
        for (auto& u : n.users)
            if (wanted.count(u.userId)) out.push_back(u);
    return out;
}

}  // namespace orva::room
