// RoomServerMatchmaking.cpp -- creating, joining and leaving rooms, actors and the master client.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

// Fills o and props from the client's table; an absent option keeps the value o came with. Most
// checks do not stop the reading but leave their failure in r, so the final r.ok() decides and the
// caller must drop both outputs when it is false.
bool RoomServer::Impl::readOptions(ParamReader& r, const ValueTable& t, RoomOptions& o, ValueTable& props) {
    auto field = [&](const char* k) -> const Value* {
        auto it = t.find(k);
        return it == t.end() ? nullptr : &it->second;
    };
    auto wrongType = [&](const char* k) {
        return r.fail(std::string("room option ") + k + " has the wrong type");
    };
    auto boolean = [&](const char* k, bool& out) {
        if (auto* v = field(k)) v->is<bool>() ? void(out = v->get<bool>()) : void(wrongType(k));
    };
    auto integer = [&](const char* k, int64_t& out) {
        if (auto* v = field(k)) v->is<int32_t>() ? void(out = v->get<int32_t>()) : void(wrongType(k));
    };
    // Read as 64 bits like the other integers and narrowed into o.maxPlayers only after the range
    // check. Zero means no player limit, as canJoin reads it.
    int64_t maxPlayers = 0;
    integer("MaxPlayers", maxPlayers);
    integer("EmptyRoomTtlMs", o.emptyRoomTtlMs);
    integer("PlayerTtlMs", o.playerTtlMs);
    boolean("IsOpen", o.isOpen);
    boolean("IsVisible", o.isVisible);
    boolean("CleanupOnLeave", o.cleanupOnLeave);
    boolean("PublishUserId", o.publishUserId);
    inRange(r, "MaxPlayers", maxPlayers, 0, 1000);
    inRange(r, "EmptyRoomTtlMs", o.emptyRoomTtlMs, 0, INT32_MAX);
    inRange(r, "PlayerTtlMs", o.playerTtlMs, 0, INT32_MAX);
    o.maxPlayers = static_cast<int32_t>(maxPlayers);
    // Long lifetimes are shortened rather than refused: 600000 is accepted and stored as 300000.
    o.emptyRoomTtlMs = std::min<int64_t>(o.emptyRoomTtlMs, 300000);
    o.playerTtlMs = std::min<int64_t>(o.playerTtlMs, 300000);
    if (auto* v = field("LobbyKeys")) {
        auto* a = v->tryGet<ValueArray>();
        if (!a) return wrongType("LobbyKeys");
        if (!inRange(r, "lobby key count", int64_t(a->size()), 0, int64_t(config.maxLobbyKeys))) return false;
        for (auto& k : *a) {
            auto* s = k.tryGet<std::string>();
            if (!s) return wrongType("LobbyKeys");
            if (!nameOk(r, "lobby key", *s)) return false;
            o.lobbyKeys.push_back(*s);
        }
    }
    if (auto* v = field("Properties")) {
        auto* p = v->tryGet<ValueTable>();
        if (!p) return wrongType("Properties");
        if (!inRange(r, "room property count", int64_t(p->size()), 0, int64_t(config.maxPropertyKeys)))
            return false;
        for (auto& [k, val] : *p)
            if (!val.isNull()) props[k] = val;
    }
    return r.ok();
}

// An absent secret succeeds and leaves the digest empty, which SecretAdmits reads as a room open
// to everyone. The room keeps the digest and not the secret itself.
bool RoomServer::Impl::readSecret(ParamReader& r, Bytes& digest) {
    const Value& v = r.any(Key::JoinSecret);
    if (v.isNull()) return true;
    if (!v.is<Bytes>() || v.get<Bytes>().empty() || v.get<Bytes>().size() > kMaxJoinSecretBytes)
        return r.fail("join secret must be 1.." + std::to_string(kMaxJoinSecretBytes) + " bytes");
    digest = net::RoomSecretDigest(v.get<Bytes>());
    return true;
}

bool RoomServer::Impl::SecretAdmits(const Room& room, const Bytes& digest) {
    if (room.secretDigest.empty()) return true;
    return net::SecretsEqual(digest.data(), digest.size(), room.secretDigest.data(),
                             room.secretDigest.size());
}

// Runs every check before it changes any state. With a directory and claimed false it never builds
// the room: it ends in a refusal, a redirect or claimThenCreate, and only a call with claimed true
// goes on to create.
void RoomServer::Impl::onCreateRoom(Peer& p, ParamReader& r, const Message& m, bool claimed) {
    std::string name = r.string(Key::RoomName, "");
    const ValueTable& playerProps = r.table(Key::Properties);
    if (!inRange(r, "player property count", int64_t(playerProps.size()), 0, int64_t(config.maxPropertyKeys)))
        return;
    RoomOptions options;
    ValueTable props;
    Bytes digest;
    if (!r.ok() || !nameOk(r, "room name", name) || !readOptions(r, r.table(Key::Options), options, props) ||
        !readSecret(r, digest))
        return;
    if (p.room) return refuse(p, Op::CreateRoom, ErrorCode::AlreadyInRoom);
    if (p.awaitingDirectory) return refuse(p, Op::CreateRoom, ErrorCode::InvalidRequest, "a request is pending");
    Lobby& l = *p.lobby;
    // With other nodes in the region, a generated name carries this node's id so it stays unique.
    if (name.empty()) do
            name = "room-" + (directed() ? nodeId() + "-" : "") + std::to_string(++roomSeq);
        while (l.rooms.count(name));
    // A generated name has already passed this test in the loop above, so only a name chosen by
    // the client can be refused here.
    if (l.rooms.count(name)) return refuse(p, Op::CreateRoom, ErrorCode::GameExists, name);
    if (l.rooms.size() >= config.maxRoomsPerLobby)
        return refuse(p, Op::CreateRoom, ErrorCode::ServerFull, "room count limit reached");
    // A new room starts with two tables (its own and its creator's); refused when they might not fit.
    if (roomBytes + 2 * config.maxPropertyTableBytes > config.maxServerBytes)
        return refuse(p, Op::CreateRoom, ErrorCode::ServerFull, "server memory budget reached");
    // Both tables are measured as if merged into empty ones. The same sizes are booked below, so
    // what was checked is what gets counted.
    size_t propsBytes = MergedBytes({}, 0, props), playerBytes = MergedBytes({}, 0, playerProps);
    if (std::max(propsBytes, playerBytes) > config.maxPropertyTableBytes)
        return refuse(p, Op::CreateRoom, ErrorCode::BudgetExceeded, "property table budget reached");
    // Two tables can each fit their own limit and still be too big together: with a table limit of
    // 60 and a room limit of 100, two tables of 55 are refused here.
    if (propsBytes + playerBytes > config.maxRoomBytes)
        return refuse(p, Op::CreateRoom, ErrorCode::BudgetExceeded, "room memory budget reached");
    if (directed() && !claimed) {
        // Only a request that has not been redirected yet may be placed on another node, which
        // keeps nodes from passing it around.
        if (r.integer(Key::Hops, 0) == 0)
            if (auto elsewhere = placeElsewhere(options.maxPlayers > 0 ? uint32_t(options.maxPlayers)
                                                                       : kUnlimitedRoomWeight))
                return redirect(p, *elsewhere, Op::CreateRoom, name);
        return claimThenCreate(p, m, name);
    }
    auto room = std::make_unique<Room>();
    room->name = name;
    room->lobby = &l;
    room->options = std::move(options);
    room->props = std::move(props);
    account(*room, 0, propsBytes);
    room->propsBytes = propsBytes;
    room->secretDigest = std::move(digest);
    // Shares its counter with generated names, so values may skip but always grow. onJoinRandom
    // relies on that to find the oldest room.
    room->createdSeq = ++roomSeq;
    // Taken before the pointer moves into the map, as join() needs the room afterwards and the
    // local pointer is empty by then.
    Room& ref = *room;
    l.rooms[name] = std::move(room);
    // A room of this name may have closed since the last lobby update. Without this, the update
    // would report the new room as removed.
    l.removedRooms.erase(name);
    logLimited(&p, LogKind::Create, LogLevel::Info, "room created: " + name + " by " + who(p));
    // Goes straight to join() without canJoin, so a room created closed still takes its creator,
    // who becomes master because the room has none yet.
    join(p, ref, playerProps, playerBytes);
}

// Counts all actors, including inactive ones, since those keep their place: with MaxPlayers 4,
// three active and one inactive make a full room.
ErrorCode RoomServer::Impl::canJoin(const Room& r) const {
    if (!r.options.isOpen) return ErrorCode::GameClosed;
    if (r.options.maxPlayers > 0 && r.actors.size() >= static_cast<size_t>(r.options.maxPlayers))
        return ErrorCode::GameFull;
    // Actor numbers only count up and are not handed out again, so a long-lived room can run out
    // of them while it has free places.
    if (r.nextActor >= kMaxActorNumber) return ErrorCode::GameFull;
    return ErrorCode::Ok;
}

// The order of the tests decides the answer: a wrong secret gives WrongPassword even when the room
// is also closed or full, and a removed user gets NotAllowed before canJoin is asked.
void RoomServer::Impl::onJoinRoom(Peer& p, ParamReader& r) {
    std::string name = r.string(Key::RoomName);
    const ValueTable& playerProps = r.table(Key::Properties);
    Bytes digest;
    if (!r.ok() || !nameOk(r, "room name", name) || !readSecret(r, digest)) return;
    if (!inRange(r, "player property count", int64_t(playerProps.size()), 0, int64_t(config.maxPropertyKeys)))
        return;
    if (p.room) return refuse(p, Op::JoinRoom, ErrorCode::AlreadyInRoom);
    if (p.awaitingDirectory) return refuse(p, Op::JoinRoom, ErrorCode::InvalidRequest, "a request is pending");
    auto it = p.lobby->rooms.find(name);
    // With a directory, an unknown name may belong to another node, so the peer is sent looking
    // for it instead of being told GameNotFound at once.
    if (it == p.lobby->rooms.end() && directed())
        return locateThenRedirect(p, Op::JoinRoom, name, r.integer(Key::Hops, 0));
    if (it == p.lobby->rooms.end()) return refuse(p, Op::JoinRoom, ErrorCode::GameNotFound, name);
    if (!SecretAdmits(*it->second, digest)) return refuse(p, Op::JoinRoom, ErrorCode::WrongPassword, name);
    if (it->second->removedUsers.count(p.userId)) return refuse(p, Op::JoinRoom, ErrorCode::NotAllowed, name);
    ErrorCode why = canJoin(*it->second);
    if (why != ErrorCode::Ok) return refuse(p, Op::JoinRoom, why, name);
    size_t bytes = 0;
    if (!joinerFits(p, Op::JoinRoom, *it->second, playerProps, bytes)) return;
    join(p, *it->second, playerProps, bytes);
}

// Expected values are matched against what the room lists in the lobby.
bool RoomServer::Impl::matches(const Room& room, const ValueTable& expected) const {
    for (auto& [k, v] : expected) {
        auto& keys = room.options.lobbyKeys;
        // A property the room does not list fails the match, even if the room holds exactly the
        // expected value.
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) return false;
        auto it = room.props.find(k);
        // An expected null matches only a missing property: {"map": null} accepts a room that
        // lists the key "map" but has no value for it.
        if (it == room.props.end() ? !v.isNull() : !(it->second == v)) return false;
    }
    return true;
}

// Picks among this node's rooms first and tries other nodes only when none fits. Rooms that are
// hidden, have a secret, have no active player or have removed this user are passed over.
void RoomServer::Impl::onJoinRandom(Peer& p, ParamReader& r) {
    const ValueTable& expected = r.table(Key::Expected);
    int32_t maxPlayers = r.integer(Key::MaxPlayers, 0);
    const ValueTable& playerProps = r.table(Key::Properties);
    if (!r.ok()) return;
    if (!inRange(r, "player property count", int64_t(playerProps.size()), 0, int64_t(config.maxPropertyKeys)))
        return;
    if (p.room) return refuse(p, Op::JoinRandom, ErrorCode::AlreadyInRoom);
    Room* best = nullptr;
    for (auto& [n, room] : p.lobby->rooms) {
        if (!room->options.isVisible || canJoin(*room) != ErrorCode::Ok || room->activeCount() == 0 ||
            room->removedUsers.count(p.userId) ||
            !room->secretDigest.empty())
            continue;
        // A requested size must match exactly: asking for 4 skips a room for 8, while 0 takes any
        // size.
        if (maxPlayers > 0 && room->options.maxPlayers != maxPlayers) continue;
        if (!matches(*room, expected)) continue;
        if (!best || room->createdSeq < best->createdSeq) best = room.get();  // oldest room fills first
    }
    if (!best && directed() && r.integer(Key::Hops, 0) < kMaxRedirectHops)
        if (const DirectoryRoom* there = remoteMatch(*p.lobby, expected, maxPlayers)) {
            auto snap = config.directory->snapshot();
            for (auto& n : snap->nodes)
                if (n.id == there->nodeId) return redirect(p, n, Op::JoinRoom, there->name);
        }
    if (!best) return refuse(p, Op::JoinRandom, ErrorCode::NoMatchFound);
    size_t bytes = 0;
    if (!joinerFits(p, Op::JoinRandom, *best, playerProps, bytes)) return;
    join(p, *best, playerProps, bytes);
}

ValueTable RoomServer::Impl::actorInfo(const Room& room, const Actor& a, bool withProperties) const {
    ValueTable t;
    t["ActorNr"] = Value(a.number);
    t["NickName"] = Value(a.nick);
    if (room.options.publishUserId) t["UserId"] = Value(a.userId);
    if (withProperties) t["Properties"] = Value(a.props);
    t["Inactive"] = Value(a.inactive);
    return t;
}

// The joiner's own table counts against the budgets like any later write to it.
bool RoomServer::Impl::joinerFits(Peer& p, Op op, const Room& room, const ValueTable& playerProps,
                                  size_t& bytes) {
    // Hands the size back through bytes so that the caller passes the same number to join(), which
    // books it.
    bytes = MergedBytes({}, 0, playerProps);
    if (bytes > config.maxPropertyTableBytes) {
        refuse(p, op, ErrorCode::BudgetExceeded, "property table budget reached");
        return false;
    }
    return !overBudget(p, op, room, bytes);
}

// Callers must have done the admission and budget checks already, and playerBytes must be the
// measured size of playerProps, since eraseActor later subtracts exactly that amount.
void RoomServer::Impl::join(Peer& p, Room& room, const ValueTable& playerProps, size_t playerBytes) {
    if (p.inLobby) leaveLobby(p);
    // The new map entry takes the next number, and nextActor advances just after. The reference
    // stays valid because std::map does not move its elements.
    Actor& a = room.actors[room.nextActor];
    a.number = room.nextActor++;
    a.peer = &p;
    a.nick = p.nick;
    a.userId = p.userId;
    for (auto& [k, v] : playerProps)
        if (!v.isNull()) a.props[k] = v;
    a.propsBytes = playerBytes;
    account(room, 0, playerBytes);
    p.room = &room;
    p.actor = a.number;
    // A negative value means the room is not empty. This stops the empty-room clock that
    // removeActor started.
    room.emptySinceMs = -1;
    // Zero means no master, which holds for a new room and for one whose remaining actors were all
    // inactive when pickMaster ran.
    if (room.master == 0) room.master = a.number;
    logLimited(&p, LogKind::Join, LogLevel::Info,
               who(p) + " joined room " + room.name + " as actor " + std::to_string(a.number));

    // The joiner gets the room's state first and the cached events after it, so it knows the room
    // before the replay starts.
    sendJoined(p, room, a.number);
    for (auto& e : room.cache) queue(p, Channel::Reliable, e.bytes);

    Message arrived(Op::ActorJoined);
    arrived.set(Key::Actor, Value(actorInfo(room, a)));
    broadcast(room, arrived, a.number);
    roomChanged(room);
}

// Left is queued after leaveRoom returns, by which time the peer no longer belongs to the room.
void RoomServer::Impl::onLeaveRoom(Peer& p, ParamReader& r) {
    bool inactive = r.boolean(Key::Inactive, false);
    if (!r.ok()) return;
    if (!p.room) return refuse(p, Op::LeaveRoom, ErrorCode::NotInRoom);
    leaveRoom(p, inactive);
    queue(p, Message(Op::Left));
}

// The master's kick, enforced here: the player is out of the room whatever its client does, and its user id
// may not join that room again (the list is bounded by the room's player budget).
void RoomServer::Impl::onRemoveActor(Peer& p, ParamReader& r) {
    int32_t nr = r.integer(Key::ActorNr, 0);
    if (!r.ok()) return;
    if (!p.room) return refuse(p, Op::RemoveActor, ErrorCode::NotInRoom);
    Room& room = *p.room;
    if (room.master != p.actor) return refuse(p, Op::RemoveActor, ErrorCode::NotAllowed, "only the master removes");
    auto it = room.actors.find(nr);
    if (it == room.actors.end() || nr == p.actor)
        return refuse(p, Op::RemoveActor, ErrorCode::InvalidRequest, "no other player with that number");
    Actor& a = it->second;
    // Must come before the removal below, which destroys the actor and its userId.
    if (!a.userId.empty() && room.removedUsers.size() < kMaxRemovedUsers) room.removedUsers.insert(a.userId);
    log(LogLevel::Info, "room " + room.name + ": the master removed actor " + std::to_string(nr));
    // A connected player goes through leaveRoom so that its own room and actor fields are reset.
    // An inactive actor has no peer, so only its place in the room is removed.
    if (Peer* target = a.peer) {
        leaveRoom(*target, false);
        queue(*target, Message(Op::Left));
    } else {
        removeActor(room, nr, false, &p);
    }
}

// Room and number are saved before the peer's fields are cleared, as removeActor still needs them.
// That call may destroy the room, so the log line comes first and nothing uses the room
// afterwards.
void RoomServer::Impl::leaveRoom(Peer& p, bool inactive) {
    Room& room = *p.room;
    int32_t nr = p.actor;
    p.room = nullptr;
    p.actor = 0;
    logLimited(&p, LogKind::Leave, LogLevel::Info,
               who(p) + " left room " + room.name + (inactive ? " (inactive)" : ""));
    removeActor(room, nr, inactive, &p);
}

// The one way out of a room for both connected and inactive actors. An unknown number is ignored.
// The steps are ordered so that the room is used only until removeRoom, which has to stay last.
void RoomServer::Impl::removeActor(Room& room, int32_t nr, bool inactive, Peer* cause) {
    auto it = room.actors.find(nr);
    if (it == room.actors.end()) return;
    Actor& a = it->second;
    a.peer = nullptr;
    // An actor is kept only if the leaver asked for it and the room has a player TTL. Otherwise it
    // is erased, and the reference to it is dead from then on.
    if (inactive && room.options.playerTtlMs > 0) {
        a.inactive = true;
        a.inactiveSinceMs = nowMs;
        timerAt(nowMs, room.options.playerTtlMs);
    } else {
        eraseActor(room, it);
        if (room.options.cleanupOnLeave) cleanUpAfter(room, nr);
    }
    Message left(Op::ActorLeft);
    // Reports what really happened and not what was asked: with a TTL of 0, a request to stay
    // inactive is announced as a full leave.
    left.set(Key::ActorNr, Value(nr)).set(Key::Inactive, Value(inactive && room.options.playerTtlMs > 0));
    broadcast(room, left);
    // Runs after ActorLeft is broadcast, so clients hear that the old master left before they hear
    // who follows.
    if (room.master == nr) pickMaster(room);
    // The clock starts once, when the last active player goes. Inactive actors that are removed
    // later do not restart it.
    if (room.activeCount() == 0 && room.emptySinceMs < 0) {
        room.emptySinceMs = nowMs;
        timerAt(nowMs, room.options.emptyRoomTtlMs);
    }
    roomChanged(room);
    // With a TTL of 0 the room closes right away, but only when no inactive actor is left in it.
    if (room.actors.empty() && room.options.emptyRoomTtlMs == 0) removeRoom(room, cause);
}

// The map is ordered by actor number, so the lowest active one wins: with 2 inactive and 3 and 5
// active, 3 becomes master.
void RoomServer::Impl::pickMaster(Room& room) {
    room.master = 0;
    for (auto& [n, a] : room.actors)
        if (!a.inactive) {
            room.master = n;
            break;
        }
    // With nobody active there is no one to tell, and the next join() fills the post.
    if (room.master == 0) return;
    log(LogLevel::Info, "room " + room.name + ": master is now actor " + std::to_string(room.master));
    Message m(Op::MasterChanged);
    m.set(Key::Master, Value(room.master));
    broadcast(room, m);
}

// The cause may be null when no peer is behind the closing; logLimited then uses the relay's own
// budget.
void RoomServer::Impl::removeRoom(Room& room, Peer* cause) {
    Lobby& l = *room.lobby;
    logLimited(cause, LogKind::Leave, LogLevel::Info, "room closed: " + room.name);
    // Takes back the note that removeActor just made through roomChanged, so the next update names
    // the room only as removed.
    l.changedRooms.erase(room.name);
    l.removedRooms.insert(room.name);
    l.statsChanged = true;
    // Only the server's total needs correcting, as the room's own count goes away with it.
    roomBytes -= room.bytes;
    // The erase destroys the room and its name, so a copy is kept for releasing the claim
    // afterwards.
    std::string name = room.name;
    l.rooms.erase(name);
    if (directed()) releaseClaim(l.key, name);
}

}  // namespace orva::room
