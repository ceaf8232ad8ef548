// RoomServerLobby.cpp -- connection and lobby: hello, ping, the room list and its pages, statistics, friends.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

// Validates the whole message before touching any lobby state, then attaches the peer to the lobby
// for its version and region. The hello flag is set only after the version matches, so the
// duplicate check at the top trips only on a peer that already got through.
void RoomServer::Impl::onHello(Peer& p, ParamReader& r) {
    if (p.hello) return (void)r.fail("second Hello");
    int32_t version = r.integer(Key::ProtocolVersion);
    std::string app = r.string(Key::AppVersion), region = r.string(Key::Region, "");
    std::string user = r.string(Key::UserId, ""), nick = r.string(Key::NickName, "");
    if (!r.ok() || !nameOk(r, "application version", app) || !nameOk(r, "region", region) ||
        !nameOk(r, "user id", user) || !nameOk(r, "nick name", nick))
        return;
    p.nick = nick;
    if (version != kProtocolVersion)
        return drop(p, ErrorCode::VersionMismatch,
                    std::string(ErrorText(ErrorCode::VersionMismatch)) + ": " + std::to_string(version));
    p.hello = true;
    // A peer without a user id gets one from its connection id and the clock: peer 7 at nowMs 5000
    // becomes "peer-7-5000". Welcome returns the id, so the client learns which one it was given.
    p.userId = user.empty() ? "peer-" + std::to_string(p.id) + "-" + std::to_string(nowMs) : user;
    // Peers see each other's rooms only when both version and region match. The separator keeps
    // version "1.1" with region "1eu" apart from version "1.11" with region "eu".
    std::string key = app + '\n' + region;
    auto& lobby = lobbies[key];
    if (!lobby) {
        lobby = std::make_unique<Lobby>(), lobby->key = key;
        // A new lobby knows nothing of the other nodes' rooms, so it is filled from the directory
        // before its first member asks for a list.
        if (directed()) refreshRemote(*lobby, *config.directory->snapshot());
    }
    p.lobby = lobby.get();
    ++lobby->peers;
    lobby->statsChanged = true;
    // onFindFriends looks peers up through this entry. When two peers use the same user id, the
    // later Hello takes it over.
    lobby->byUserId[p.userId] = &p;
    log(LogLevel::Info, who(p) + " hello: version " + app + ", region " + (region.empty() ? "-" : region));
    Message w(Op::Welcome);
    w.set(Key::ServerTime, Value(serverTime()))
        .set(Key::ProtocolVersion, Value(kProtocolVersion))
        .set(Key::UserId, Value(p.userId));
    queue(p, w);
}

// Echoes the client's own timestamp beside the server's, on the channel the ping came in on. The
// validity check follows the read of ClientTime because that read is what can fail.
void RoomServer::Impl::onPing(Peer& p, ParamReader& r, Channel ch) {
    Message pong(Op::Pong);
    pong.set(Key::ClientTime, Value(r.integer(Key::ClientTime))).set(Key::ServerTime, Value(serverTime()));
    if (!r.ok()) return;
    // Sent at once rather than at the next send tick, so the round trip measures the network.
    scratch.clear();
    auto bytes = EncodeMessage(pong);
    AppendToFrame(scratch, bytes.data(), bytes.size());
    transport.send(p.id, ch, scratch.data(), scratch.size());
    ++stats.messagesOut;
}

// Listed values are bounded per room, so a page of the room list holds many rooms; a value past
// the bound is left out of the listing, not the room.
ValueTable RoomServer::Impl::roomInfo(const Room& room) const {
    ValueTable props;
    size_t bytes = 0;
    for (auto& k : room.options.lobbyKeys) {
        auto it = room.props.find(k);
        if (it == room.props.end()) continue;
        size_t b = k.size() + 3 + EncodedSize(it->second);
        // Skips this value but goes on with the rest, so a later, smaller one can still fit. With
        // a bound of 100, costs of 60, 50 and 30 list the first and third.
        if (bytes + b > config.maxListedPropertyBytes) continue;
        bytes += b;
        props[k] = it->second;
    }
    ValueTable t;
    t["Name"] = Value(room.name);
    t["PlayerCount"] = Value(int32_t(room.activeCount()));
    t["MaxPlayers"] = Value(room.options.maxPlayers);
    t["IsOpen"] = Value(room.options.isOpen);
    t["Properties"] = Value(std::move(props));
    return t;
}

// Adds this node's live counts to the totals last taken from the directory for the other nodes.
Message RoomServer::Impl::lobbyStats(const Lobby& l) const {
    size_t inRooms = 0;
    for (auto& [n, r] : l.rooms) inRooms += r->activeCount();
    const DirectoryLobbyStats& o = l.remoteStats;
    Message m(Op::LobbyStats);
    m.set(Key::Rooms, Value(int32_t(l.rooms.size() + o.rooms)))
        .set(Key::Players, Value(int32_t(l.peers + o.players)))
        .set(Key::PlayersInRooms, Value(int32_t(inRooms + o.playersInRooms)))
        .set(Key::PlayersInLobby, Value(int32_t(l.members.size() + o.playersInLobby)));
    return m;
}

// The replies go out in a fixed order: LobbyJoined, the full list, then the statistics. From then
// on the member gets only the changes sent by sendLobbyUpdates.
void RoomServer::Impl::onJoinLobby(Peer& p) {
    if (p.room) return refuse(p, Op::JoinLobby, ErrorCode::AlreadyInRoom);
    Lobby& l = *p.lobby;
    p.inLobby = true;
    l.members.insert(&p);
    l.statsChanged = true;
    queue(p, Message(Op::LobbyJoined));
    for (auto& page : roomListPages(listedRooms(l), {}, true)) queue(p, Channel::Reliable, page);
    queue(p, lobbyStats(l));
}

std::vector<ValueTable> RoomServer::Impl::listedRooms(const Lobby& l) const {
    std::vector<ValueTable> rooms;
    for (auto& [n, r] : l.rooms)
        if (r->options.isVisible) rooms.push_back(roomInfo(*r));
    // When a name exists both here and on another node, the local room wins and is listed once.
    for (auto& [n, r] : l.remoteRooms)
        if (!l.rooms.count(n)) rooms.push_back(r.info);
    return rooms;
}

// The room list in as many messages as the client's limits need; only the first of a full list
// says Full, so the client clears its list once and then adds page by page.
std::vector<std::vector<uint8_t>> RoomServer::Impl::roomListPages(const std::vector<ValueTable>& rooms,
                                                                  const std::set<std::string>& removed,
                                                                  bool full) const {
    std::vector<std::vector<uint8_t>> pages;
    ValueArray listed, gone;
    size_t bytes = 0, elements = 0;
    // Pages are filled to half of the client's byte and element limits, because the sums below
    // count only the entries and not the message around them.
    const size_t maxBytes = config.clientLimits.maxMessageBytes / 2;
    const size_t maxElements = config.clientLimits.values.maxTotalElements / 2;
    const size_t maxEntries = config.clientLimits.values.maxElements;
    auto emit = [&] {
        Message m(Op::RoomList);
        m.set(Key::Rooms, Value(std::move(listed))).set(Key::Removed, Value(std::move(gone)));
        // Tested before push_back, so pages is empty only while the first page is being built.
        if (full && pages.empty()) m.set(Key::Full, Value(true));
        pages.push_back(EncodeMessage(m));
        // After the moves these arrays hold an unspecified state, so they are cleared before the
        // next page reuses them.
        listed.clear(), gone.clear();
        bytes = elements = 0;
    };
    for (auto& r : rooms) {
        Value info(r);
        size_t b = EncodedSize(info), e = 1 + CountElements(info);
        if (bytes + b > maxBytes || elements + e > maxElements || listed.size() >= maxEntries) emit();
        listed.push_back(std::move(info));
        bytes += b, elements += e;
    }
    for (auto& name : removed) {
        size_t b = name.size() + 4;
        if (bytes + b > maxBytes || elements + 1 > maxElements || gone.size() >= maxEntries) emit();
        gone.emplace_back(name);
        bytes += b, elements += 1;
    }
    // Sends the last partly filled page, and at least one page in every case: a full list with no
    // rooms still yields an empty Full message, which clears the client's old list.
    if (pages.empty() || !listed.empty() || !gone.empty()) emit();
    return pages;
}

void RoomServer::Impl::onLeaveLobby(Peer& p) {
    if (!p.inLobby) return;
    leaveLobby(p);
    queue(p, Message(Op::LobbyLeft));
}

// Shared by onLeaveLobby and join(). It sends nothing itself, so a peer that joins a room leaves
// the lobby without a LobbyLeft.
void RoomServer::Impl::leaveLobby(Peer& p) {
    p.inLobby = false;
    p.lobby->members.erase(&p);
    p.lobby->statsChanged = true;
}

// Answers from this node's peers first. Only ids not found here go to the directory, along with
// the partial answers, so a request that is fully local never waits.
void RoomServer::Impl::onFindFriends(Peer& p, ParamReader& r) {
    const ValueArray& ids = r.array(Key::UserIds, true);
    if (!r.ok()) return;
    if (!inRange(r, "friend count", int64_t(ids.size()), 0, int64_t(config.maxFriendQueries))) return;
    ValueArray out;
    std::vector<std::string> missing;
    for (auto& id : ids) {
        auto* s = id.tryGet<std::string>();
        if (!s) return (void)r.fail("friend id of type " + std::string(ValueTypeName(id.type())));
        if (!nameOk(r, "friend id", *s)) return;
        auto it = p.lobby->byUserId.find(*s);
        ValueTable f;
        f["UserId"] = Value(*s);
        f["Online"] = Value(it != p.lobby->byUserId.end());
        f["RoomName"] =
            Value(it != p.lobby->byUserId.end() && it->second->room ? it->second->room->name : "");
        out.emplace_back(std::move(f));
        if (it == p.lobby->byUserId.end()) missing.push_back(*s);
    }
    if (directed() && !missing.empty()) {
        // Tested only when the directory is needed, so a peer with a pending request can still ask
        // about friends on this node.
        if (p.awaitingDirectory) return refuse(p, Op::FindFriends, ErrorCode::InvalidRequest, "a request is pending");
        return findFriendsElsewhere(p, std::move(out), std::move(missing));
    }
    Message m(Op::FriendsResult);
    m.set(Key::Friends, Value(std::move(out)));
    queue(p, m);
}

// Only notes the room's name. Many changes between two updates collapse into one entry, and
// sendLobbyUpdates reads the room's state when it sends.
void RoomServer::Impl::roomChanged(Room& r) {
    r.lobby->changedRooms.insert(r.name);
    r.lobby->statsChanged = true;
}

// Sends what changed since the last call, encoding each message once for all members. A name found
// neither here nor remotely adds nothing, since closed rooms travel in removedRooms.
void RoomServer::Impl::sendLobbyUpdates(Lobby& l) {
    if (l.changedRooms.empty() && l.removedRooms.empty() && !l.statsChanged) return;
    l.lastUpdateMs = nowMs;
    if (!l.members.empty()) {
        if (!l.changedRooms.empty() || !l.removedRooms.empty()) {
            std::vector<ValueTable> rooms;
            for (auto& name : l.changedRooms) {
                auto it = l.rooms.find(name);
                auto remote = l.remoteRooms.find(name);
                if (it != l.rooms.end()) {
                    if (it->second->options.isVisible) rooms.push_back(roomInfo(*it->second));
                } else if (remote != l.remoteRooms.end()) {
                    rooms.push_back(remote->second.info);
                }
            }
            for (auto& page : roomListPages(rooms, l.removedRooms, false))
                for (Peer* p : l.members) queue(*p, Channel::Reliable, page);
        }
        if (l.statsChanged) {
            auto bytes = EncodeMessage(lobbyStats(l));
            for (Peer* p : l.members) queue(*p, Channel::Reliable, bytes);
        }
    }
    // Cleared even when the lobby has no members: whoever joins later gets the full list from
    // onJoinLobby and needs no backlog.
    l.changedRooms.clear();
    l.removedRooms.clear();
    l.statsChanged = false;
}

}  // namespace orva::room
