// RoomServerDirectory.cpp -- the relay as one node of a region: publishing itself, merging the other
// nodes' rooms into its lobbies, claiming names, placing new rooms and redirecting to other nodes.
// Directory calls run on DirectorySync's worker; their answers come back here inside tick.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

void RoomServer::Impl::syncDirectory() {
    config.directory->runCompleted();
    if (nowMs - lastPublishMs >= config.lobbyUpdateIntervalMs) {
        lastPublishMs = nowMs;
        publishLocal();
    }
    auto snap = config.directory->snapshot();
    if (snap->version == snapshotVersion) return;
    snapshotVersion = snap->version;
    for (auto& [key, l] : lobbies) refreshRemote(*l, *snap);
}

void RoomServer::Impl::publishLocal() {
    DirectoryLocal local;
    local.players = uint32_t(peers.size());
    local.countedMs = nowMs;
    loadSamples.emplace_back(nowMs, local.players);
    // A node's figures are at most a time-to-live (and a publish) old before it drops out.
    int64_t keep = config.directory->ttlMs() + 2 * config.lobbyUpdateIntervalMs;
    while (loadSamples.size() > 1 && loadSamples[1].first <= nowMs - keep) loadSamples.pop_front();
    while (!placements.empty() && placements.front().atMs <= nowMs - keep) placements.pop_front();
    for (auto& [key, l] : lobbies) {
        DirectoryLobbyStats s;
        s.lobby = key;
        s.rooms = uint32_t(l->rooms.size());
        s.players = uint32_t(l->peers);
        s.playersInLobby = uint32_t(l->members.size());
        for (auto& [name, room] : l->rooms) {
            s.playersInRooms += uint32_t(room->activeCount());
            local.hosted.emplace_back(key, name);
            if (!room->options.isVisible) continue;
            DirectoryRoom d;
            d.lobby = key;
            d.name = name;
            d.nodeId = nodeId();
            d.players = uint32_t(room->activeCount());
            d.hasSecret = !room->secretDigest.empty();
            d.info = roomInfo(*room);
            local.listed.push_back(std::move(d));
        }
        local.roomCount += s.rooms;
        local.lobbies.push_back(std::move(s));
        for (auto& [user, peer] : l->byUserId)
            local.users.push_back({user, key, nodeId(), peer->room ? peer->room->name : ""});
    }
    config.directory->setLocal(std::move(local));
}

void RoomServer::Impl::refreshRemote(Lobby& l, const DirectorySnapshot& s) {
    std::map<std::string, DirectoryRoom> now;
    for (auto& r : s.rooms)
        if (r.lobby == l.key && !l.rooms.count(r.name)) now.emplace(r.name, r);
    for (auto& [name, r] : now) {
        auto it = l.remoteRooms.find(name);
        if (it == l.remoteRooms.end() || !(it->second.info == r.info)) {
            l.changedRooms.insert(name);
            l.removedRooms.erase(name);
        }
    }
    for (auto& [name, r] : l.remoteRooms)
        if (!now.count(name) && !l.rooms.count(name)) l.removedRooms.insert(name), l.changedRooms.erase(name);
    l.remoteRooms = std::move(now);
    DirectoryLobbyStats sum;
    for (auto& n : s.nodes) {
        if (n.id == nodeId()) continue;
        for (auto& ls : n.lobbies)
            if (ls.lobby == l.key) {
                sum.rooms += ls.rooms, sum.players += ls.players;
                sum.playersInRooms += ls.playersInRooms, sum.playersInLobby += ls.playersInLobby;
            }
    }
    auto& o = l.remoteStats;
    if (sum.rooms != o.rooms || sum.players != o.players || sum.playersInRooms != o.playersInRooms ||
        sum.playersInLobby != o.playersInLobby)
        l.statsChanged = true;
    sum.lobby = l.key;
    o = sum;
}

void RoomServer::Impl::redirect(Peer& p, const DirectoryNode& node, Op op, const std::string& roomName) {
    logLimited(&p, LogKind::Join, LogLevel::Info,
               who(p) + " redirected to node " + node.id + " (" + node.address + ") for " + OpName(op) + " " +
                   roomName);
    Message m(Op::Redirect);
    m.set(Key::Address, Value(node.address))
        .set(Key::RoomName, Value(roomName))
        .set(Key::Operation, Value(int32_t(op)));
    queue(p, m);
}

// Every node is weighed against this one as both stood at the moment the directory's figures for it
// were counted, plus the players of the rooms this node has sent it since (each room counted full:
// counted as one player, a burst of creates would overshoot a light node many times over). Figures a
// heartbeat old are no reason to move a room: nodes that fill at the same pace stay even and keep their
// own creates. A create moves only to a node lighter by more than an eighth of this one's load, to the
// one it leads by most.
std::optional<DirectoryNode> RoomServer::Impl::placeElsewhere(uint32_t roomPlayers) {
    auto snap = config.directory->snapshot();
    const DirectoryNode* where = nullptr;
    int64_t widest = 0;
    for (auto& n : snap->nodes) {
        if (n.id == nodeId() || n.address.empty()) continue;
        int64_t at = snap->takenMs - n.ageMs;
        int64_t own = loadAt(at);
        int64_t gap = own - own / 8 - int64_t(n.players + placedOnSince(n.id, at));
        if (gap > widest) widest = gap, where = &n;
    }
    if (!where) return std::nullopt;
    placements.push_back({nowMs, where->id, std::max<uint32_t>(1, roomPlayers)});
    return *where;
}

// The last count at or before atMs (the oldest one kept when atMs is older still).
uint32_t RoomServer::Impl::loadAt(int64_t atMs) const {
    if (loadSamples.empty()) return uint32_t(peers.size());
    auto it = std::upper_bound(loadSamples.begin(), loadSamples.end(), atMs,
                               [](int64_t t, const auto& s) { return t < s.first; });
    return it == loadSamples.begin() ? it->second : std::prev(it)->second;
}

uint64_t RoomServer::Impl::placedOnSince(const std::string& id, int64_t atMs) const {
    uint64_t sum = 0;
    for (auto it = placements.rbegin(); it != placements.rend() && it->atMs >= atMs; ++it)
        if (it->nodeId == id) sum += it->players;
    return sum;
}

void RoomServer::Impl::claimThenCreate(Peer& p, const Message& m, const std::string& name) {
    p.awaitingDirectory = true;
    Message again = m;
    again.set(Key::RoomName, Value(name));  // a generated name is kept for the second pass
    auto claim = std::make_shared<DirectoryClaim>();
    std::string lobby = p.lobby->key, node = nodeId();
    PeerId id = p.id;
    size_t bytes = lobby.size() + 3 * name.size() + node.size();
    for (auto& [k, v] : again.params) bytes += 2 + EncodedSize(v);
    auto finish = [this, id, claim, again, lobby, name] {
        auto it = peers.find(id);
        Peer* q = it == peers.end() ? nullptr : it->second.get();
        if (q) q->awaitingDirectory = false;
        auto l = lobbies.find(lobby);
        bool ours = claim->ours(nodeId());
        if (q && !claim->reached)
            refuse(*q, Op::CreateRoom, ErrorCode::DirectoryUnavailable, name);
        else if (q && !ours)
            refuse(*q, Op::CreateRoom, ErrorCode::GameExists, name + " on node " + claim->owner);
        else if (q) {
            ParamReader r(again);
            onCreateRoom(*q, r, again, true);
        }
        // Held by nobody here (the creator left, or a budget refused it).
        if (ours && (l == lobbies.end() || !l->second->rooms.count(name))) releaseClaim(lobby, name);
    };
    // A full queue answers at once as an unreachable directory would.
    if (!config.directory->post([=](RoomDirectory& d) { *claim = d.claimRoom(lobby, name, node); }, finish,
                                bytes))
        finish();
}

void RoomServer::Impl::locateThenRedirect(Peer& p, Op op, const std::string& name, int32_t hops) {
    p.awaitingDirectory = true;
    auto where = std::make_shared<std::optional<DirectoryNode>>();
    std::string lobby = p.lobby->key;
    PeerId id = p.id;
    bool queued = config.directory->post([=](RoomDirectory& d) { *where = d.locateRoom(lobby, name); },
                                         [this, id, where, op, name, hops] {
                                             auto it = peers.find(id);
                                             if (it == peers.end()) return;
                                             Peer& q = *it->second;
                                             q.awaitingDirectory = false;
                                             if (q.room) return refuse(q, op, ErrorCode::AlreadyInRoom);
                                             const auto& n = *where;
                                             if (!n || n->id == nodeId() || n->address.empty())
                                                 return refuse(q, op, ErrorCode::GameNotFound, name);
                                             if (hops >= kMaxRedirectHops)
                                                 return refuse(q, op, ErrorCode::RedirectLoop, name);
                                             redirect(q, *n, op, name);
                                         },
                                         lobby.size() + 3 * name.size());
    if (!queued) {
        p.awaitingDirectory = false;
        refuse(p, op, ErrorCode::DirectoryUnavailable, "the room directory is busy");
    }
}

// The same rules as a random join here, read from what the other node lists; that node checks again.
const DirectoryRoom* RoomServer::Impl::remoteMatch(const Lobby& l, const ValueTable& expected,
                                                   int32_t maxPlayers) const {
    const DirectoryRoom* best = nullptr;
    for (auto& [name, room] : l.remoteRooms) {
        auto& info = room.info;
        auto field = [&](const char* k) -> const Value* {
            auto it = info.find(k);
            return it == info.end() ? nullptr : &it->second;
        };
        auto* open = field("IsOpen");
        auto* max = field("MaxPlayers");
        auto* props = field("Properties");
        int32_t cap = max && max->is<int32_t>() ? max->get<int32_t>() : 0;
        if (room.hasSecret || room.players == 0 || (open && open->is<bool>() && !open->get<bool>())) continue;
        if (cap > 0 && room.players >= uint32_t(cap)) continue;
        if (maxPlayers > 0 && cap != maxPlayers) continue;
        static const ValueTable none;
        const ValueTable& listed = props && props->is<ValueTable>() ? props->get<ValueTable>() : none;
        bool ok = true;
        for (auto& [k, v] : expected) {
            auto it = listed.find(k);
            if (it == listed.end() ? !v.isNull() : !(it->second == v)) ok = false;
        }
        if (ok && (!best || room.players > best->players)) best = &room;  // fill the fullest first
    }
    return best;
}

void RoomServer::Impl::findFriendsElsewhere(Peer& p, ValueArray found, std::vector<std::string> missing) {
    p.awaitingFriends = true;
    auto users = std::make_shared<std::vector<DirectoryUser>>();
    PeerId id = p.id;
    std::string lobby = p.lobby->key;
    size_t bytes = lobby.size();
    for (auto& m : missing) bytes += 2 * m.size() + sizeof(DirectoryUser);
    for (auto& f : found) bytes += EncodedSize(f);
    auto answer = [this, id, users, lobby, found]() mutable {
        auto it = peers.find(id);
        if (it == peers.end()) return;
        it->second->awaitingFriends = false;
        std::map<std::string, const DirectoryUser*> elsewhere;
        for (auto& u : *users)
            if (u.lobby == lobby && u.nodeId != nodeId()) elsewhere[u.userId] = &u;
        for (auto& f : found) {
            auto& t = f.get<ValueTable>();
            auto u = elsewhere.find(t["UserId"].asString());
            if (t["Online"].get<bool>() || u == elsewhere.end()) continue;
            t["Online"] = Value(true);
            t["RoomName"] = Value(u->second->roomName);
        }
        Message m(Op::FriendsResult);
        m.set(Key::Friends, Value(std::move(found)));
        queue(*it->second, m);
    };
    // With the queue full the answer is what this node knows.
    if (!config.directory->post([=](RoomDirectory& d) { *users = d.findUsers(missing); }, answer, bytes))
        answer();
}

void RoomServer::Impl::releaseClaim(const std::string& lobby, const std::string& name) {
    std::string node = nodeId();
    config.directory->postAlways([=](RoomDirectory& d) { d.releaseRoom(lobby, name, node); });
}

}  // namespace orva::room
