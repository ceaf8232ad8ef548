// RoomServerRoomState.cpp -- a room's shared state: properties, flags, events, calls, objects, streams.
#include <algorithm>

#include "services/room/RoomServerImpl.h"

namespace orva::room {

// Handles what a peer asks of the room it is in: each handler reads its fields from a ParamReader,
// stops if the reader is not ok, finds the room, checks the request, then changes the state and
// tells the peers. Messages that late joiners must also see are encoded once, and the same bytes
// go to the room cache and to the live peers. Actor number 0 stands for the room itself, both as
// the target of properties and as the owner of objects, and the master acts for it. The cache
// limit is checked before an entry is pushed, so a full cache stops the live send too.
Room* RoomServer::Impl::roomOf(Peer& p, Op op) {
    if (!p.room) refuse(p, op, ErrorCode::NotInRoom);
    return p.room;
}

// A null expected value means the key must be absent: with an empty current table, {a: null} holds
// and {a: 1} does not. Keys that are in current but not in expected are ignored, so an empty
// expected table holds for any state.
bool RoomServer::Impl::expectedHolds(const ValueTable& current, const ValueTable& expected) {
    for (auto& [k, v] : expected) {
        auto it = current.find(k);
        if (it == current.end() ? !v.isNull() : !(it->second == v)) return false;
    }
    return true;
}

void RoomServer::Impl::onSetProperties(Peer& p, ParamReader& r, const Message& m) {
    int32_t target = r.integer(Key::ActorNr, 0);
    const ValueTable& props = r.table(Key::Properties, true);
    const ValueTable& expected = r.table(Key::Expected);
    if (!r.ok()) return;
    Room* room = roomOf(p, m.op);
    if (!room) return;
    // The table and its byte count are picked as a pair, so the write below is accounted to the
    // same owner, room or actor, whose values it changes.
    ValueTable* table = &room->props;
    size_t* tableBytes = &room->propsBytes;
    if (target != 0) {
        if (target != p.actor)
            return refuse(p, m.op, ErrorCode::NotAllowed, "player properties of another actor");
        table = &room->actors[target].props;
        tableBytes = &room->actors[target].propsBytes;
    }
    // The comparison comes before any write, which makes this a compare-and-set: when two peers
    // race with the same expected value, the second finds the first one's result and is refused.
    if (!expectedHolds(*table, expected)) return refuse(p, m.op, ErrorCode::ExpectedValueMismatch);
    size_t added = 0;
    // Counts just the keys that would be new: overwriting an existing key costs nothing, and nulls
    // are not counted. A null gives no room back either, so with the table at its limit, one null
    // plus one new key is still refused.
    for (auto& [k, v] : props) added += !v.isNull() && !table->count(k);
    if (table->size() + added > config.maxPropertyKeys)
        return refuse(p, m.op, ErrorCode::BudgetExceeded, "too many keys");
    if (!writeTable(p, m.op, *room, *table, *tableBytes, props)) return;
    bool listed = false;
    for (auto& [k, v] : props) {
        auto& keys = room->options.lobbyKeys;
        // Needs target 0, because lobbyKeys name room properties; an actor's property with the
        // same key must not trigger a lobby update. One listed key among the changes is enough.
        listed |= target == 0 && std::find(keys.begin(), keys.end(), k) != keys.end();
    }
    Message out(Op::PropertiesChanged);
    out.set(Key::ActorNr, Value(target)).set(Key::Properties, Value(props)).set(Key::Sender, Value(p.actor));
    broadcast(*room, out);
    if (listed) roomChanged(*room);
}

void RoomServer::Impl::onSetNickName(Peer& p, ParamReader& r) {
    std::string nick = r.string(Key::NickName);
    if (!r.ok() || !nameOk(r, "nick name", nick)) return;
    // Kept on the peer even outside a room. Inside one, the actor's copy is updated as well, since
    // the room reads its own actor entry.
    p.nick = nick;
    if (!p.room) return;
    p.room->actors[p.actor].nick = nick;
    Message out(Op::NickChanged);
    out.set(Key::ActorNr, Value(p.actor)).set(Key::NickName, Value(nick));
    broadcast(*p.room, out);
}

void RoomServer::Impl::onSetRoomFlags(Peer& p, ParamReader& r, const Message& m) {
    // A field left out of the request falls back to the room's present value, so a peer can change
    // one flag alone. The fallbacks used without a room have no effect, as roomOf stops the call
    // before they are stored.
    bool open = r.boolean(Key::IsOpen, p.room ? p.room->options.isOpen : true);
    bool visible = r.boolean(Key::IsVisible, p.room ? p.room->options.isVisible : true);
    int32_t maxPlayers = r.integer(Key::MaxPlayers, p.room ? p.room->options.maxPlayers : 0);
    if (!r.ok()) return;
    Room* room = roomOf(p, m.op);
    if (!room) return;
    // Read before the options are overwritten, since the lobby needs to know about the change from
    // visible to hidden, not just the new state.
    bool wasVisible = room->options.isVisible;
    room->options.isOpen = open;
    room->options.isVisible = visible;
    room->options.maxPlayers = maxPlayers;
    Message out(Op::RoomFlagsChanged);
    out.set(Key::IsOpen, Value(open))
        .set(Key::IsVisible, Value(visible))
        .set(Key::MaxPlayers, Value(maxPlayers))
        .set(Key::Sender, Value(p.actor));
    broadcast(*room, out);
    if (wasVisible && !visible) room->lobby->removedRooms.insert(room->name);
    // A room shown again must leave the removed set, or its name would stay listed as removed
    // while the room is visible.
    if (visible) room->lobby->removedRooms.erase(room->name);
    roomChanged(*room);
}

void RoomServer::Impl::onRaiseEvent(Peer& p, ParamReader& r) {
    int32_t code = r.integer(Key::Code);
    const Value& content = r.any(Key::Content);
    int32_t receivers = r.integer(Key::Receivers, int32_t(EventReceivers::Others));
    const ValueArray& targets = r.array(Key::Targets, false);
    int32_t cache = r.integer(Key::Cache, int32_t(EventCaching::DoNotCache));
    if (!r.ok()) return;  // ranges were checked against the schema before dispatch
    Room* room = roomOf(p, Op::RaiseEvent);
    if (!room) return;
    auto caching = static_cast<EventCaching>(cache);
    if (caching == EventCaching::RemoveFromRoomCache) {
        // Removes cached events of this sender with this code. Kind, sender and code must all
        // match, so another actor's event with the same code stays, as do buffered calls. Nothing
        // is sent to the room.
        cacheErase(*room, [&](const CacheEntry& e) {
            return e.kind == CacheEntry::Kind::Event && e.sender == p.actor && e.code == code;
        });
        return;
    }
    Message out(Op::Event);
    out.set(Key::Code, Value(code)).set(Key::Content, content).set(Key::Sender, Value(p.actor));
    auto bytes = EncodeMessage(out);
    // An explicit target list takes precedence over both the receivers and the caching mode.
    if (r.ok() && !targets.empty()) {
        for (Peer* to : TargetPeers(*room, targets)) queue(*to, Channel::Reliable, bytes);
        return;  // targeted events are never cached
    }
    if (caching != EventCaching::DoNotCache) {
        // With no space left the event is neither kept nor delivered, so live peers do not see an
        // event that later joiners would miss.
        if (cacheFull(p, *room, Op::RaiseEvent, bytes.size())) return;
        cachePush(*room, {CacheEntry::Kind::Event, 0, p.actor, code,
                          caching == EventCaching::AddToRoomCacheGlobal, bytes});
    }
    deliver(*room, p.actor, static_cast<EventReceivers>(receivers), bytes);
}

// Resolves actor numbers to connected peers, in the order asked for. Unknown numbers and actors
// without a peer are skipped, and a repeated number counts once: [2, 2, 5] with actor 5
// disconnected yields just the peer of actor 2. A value that is no integer is looked up as -1.
std::vector<Peer*> detail::TargetPeers(Room& room, const ValueArray& actorNumbers) {
    std::vector<Peer*> out;
    for (const Value& v : actorNumbers) {
        auto it = room.actors.find(v.asInt(-1));
        if (it == room.actors.end() || !it->second.peer) continue;
        if (std::find(out.begin(), out.end(), it->second.peer) == out.end()) out.push_back(it->second.peer);
    }
    return out;
}

void RoomServer::Impl::deliver(Room& room, int32_t sender, EventReceivers to,
                               const std::vector<uint8_t>& bytes) {
    // The master's entry may be missing or have no peer at this moment; the message is then
    // dropped, not held for the next master.
    if (to == EventReceivers::MasterClient) {
        auto it = room.actors.find(room.master);
        if (it != room.actors.end() && it->second.peer) queue(*it->second.peer, Channel::Reliable, bytes);
        return;
    }
    // The last argument is the actor to skip: the sender for Others, or 0 to skip nobody.
    broadcast(room, bytes, to == EventReceivers::Others ? sender : 0);
}

// A view the relay knows, or one of the scene's objects, which every peer has without instantiation.
bool RoomServer::Impl::viewExists(const Room& room, int32_t viewId) const {
    return room.objects.count(viewId) || (viewId > 0 && viewId < kFirstRoomObjectViewId);
}

void RoomServer::Impl::onRpc(Peer& p, ParamReader& r) {
    int32_t viewId = r.integer(Key::ViewId);
    std::string method = r.string(Key::Method);
    const ValueArray& args = r.array(Key::Args, false);
    int32_t target = r.integer(Key::Target, int32_t(RpcTarget::All));
    int32_t actor = r.integer(Key::ActorNr, 0);
    if (!r.ok() || !nameOk(r, "method name", method, false)) return;
    Room* room = roomOf(p, Op::Rpc);
    if (!room) return;
    // Counted and dropped without an error reply, since a destroy can overtake a call already
    // sent.
    if (!viewExists(*room, viewId)) {
        ++stats.dropped;
        ++stats.droppedViewGone;
        return;  // destroyed while the call was on its way
    }
    Message out(Op::Rpc);
    out.set(Key::ViewId, Value(viewId))
        .set(Key::Method, Value(method))
        .set(Key::Args, Value(args))
        .set(Key::Sender, Value(p.actor))
        .set(Key::ServerTime, Value(serverTime()));
    auto bytes = EncodeMessage(out);
    auto t = static_cast<RpcTarget>(target);
    // Buffering just adds a cache entry; the live send below is the same as for the unbuffered
    // target. The entry carries the view id so that onDestroy can remove it together with the
    // view.
    if (t == RpcTarget::AllBuffered || t == RpcTarget::OthersBuffered) {
        if (cacheFull(p, *room, Op::Rpc, bytes.size())) return;
        cachePush(*room, {CacheEntry::Kind::Rpc, viewId, p.actor, 0, false, bytes});
    }
    switch (t) {
        case RpcTarget::All:
        case RpcTarget::AllBuffered:
            broadcast(*room, bytes);
            break;
        case RpcTarget::Others:
        case RpcTarget::OthersBuffered:
            broadcast(*room, bytes, p.actor);
            break;
        case RpcTarget::MasterClient:
            deliver(*room, p.actor, EventReceivers::MasterClient, bytes);
            break;
        case RpcTarget::Player: {
            // A missing or disconnected target ends the call quietly. When no actor number was
            // given, the lookup uses 0.
            auto it = room->actors.find(actor);
            if (it != room->actors.end() && it->second.peer)
                queue(*it->second.peer, Channel::Reliable, bytes);
            break;
        }
    }
}

void RoomServer::Impl::onInstantiate(Peer& p, ParamReader& r) {
    int32_t viewId = r.integer(Key::ViewId);
    std::string tmpl = r.string(Key::Template);
    bool roomObject = r.boolean(Key::RoomObject, false);
    const Value& pos = r.any(Key::Position);
    const Value& rot = r.any(Key::Rotation);
    const ValueArray& data = r.array(Key::Data, false);
    if (!r.ok() || !nameOk(r, "template name", tmpl, false)) return;
    // Null is accepted here and replaced by a default value when the message is built; any other
    // type fails the request.
    if (!pos.isNull() && !pos.is<Vec3Value>()) return (void)r.fail("position is not a 3-vector");
    if (!rot.isNull() && !rot.is<QuatValue>()) return (void)r.fail("rotation is not a quaternion");
    Room* room = roomOf(p, Op::Instantiate);
    if (!room) return;
    // Room objects take ids from kFirstRoomObjectViewId up to, but not including, kViewsPerActor,
    // and need the master. Other objects need an id in the sender's own range, whose multiple of
    // kViewsPerActor is not usable. Separate ranges let clients pick ids without asking first.
    bool rangeOk =
        roomObject ? (viewId >= kFirstRoomObjectViewId && viewId < kViewsPerActor && p.actor == room->master)
                   : (rangeOwner(viewId) == p.actor && viewId % kViewsPerActor != 0);
    if (!rangeOk)
        return refuse(p, Op::Instantiate, ErrorCode::NotAllowed, "view id " + std::to_string(viewId));
    if (room->objects.count(viewId))
        return refuse(p, Op::Instantiate, ErrorCode::NotAllowed, "view id in use");
    // Owner 0 ties the object to the room instead of the actor who made it, so whoever is master
    // can stream or destroy it. The creator is still recorded beside it.
    int32_t owner = roomObject ? 0 : p.actor;
    Message out(Op::Instantiate);
    out.set(Key::ViewId, Value(viewId))
        .set(Key::Template, Value(tmpl))
        .set(Key::Position, pos.isNull() ? Value(Vec3Value{}) : pos)
        .set(Key::Rotation, rot.isNull() ? Value(QuatValue{}) : rot)
        .set(Key::Data, Value(data))
        .set(Key::Owner, Value(owner))
        .set(Key::Sender, Value(p.actor))
        .set(Key::ServerTime, Value(serverTime()));
    auto bytes = EncodeMessage(out);
    // Checked before the object is registered, so a refusal leaves no view without a cached
    // instantiation.
    if (cacheFull(p, *room, Op::Instantiate, bytes.size())) return;
    room->objects[viewId] = {owner, p.actor};
    cachePush(*room, {CacheEntry::Kind::Object, viewId, p.actor, 0, false, bytes});
    broadcast(*room, bytes);
}

void RoomServer::Impl::onDestroy(Peer& p, ParamReader& r) {
    int32_t viewId = r.integer(Key::ViewId);
    if (!r.ok()) return;
    Room* room = roomOf(p, Op::Destroy);
    if (!room) return;
    bool isMaster = p.actor == room->master;
    auto it = room->objects.find(viewId);
    // Scene objects have no entry in objects, so they are recognised by their id range alone.
    bool scene = it == room->objects.end() && viewId > 0 && viewId < kFirstRoomObjectViewId;
    if (it == room->objects.end() && !scene) return;  // already gone
    int32_t owner = scene ? 0 : it->second.owner;
    // For a scene view or room object the owner is 0, which leaves the master as the one who may
    // destroy it.
    if (owner != p.actor && !isMaster)
        return refuse(p, Op::Destroy, ErrorCode::NotAllowed,
                      "view " + std::to_string(viewId) + " is not yours");
    if (!scene) room->objects.erase(it);
    // Drops whatever is cached for the view: its instantiation, its buffered calls and, for a
    // scene view, an earlier destroy entry, so repeated destroys do not pile up.
    cacheErase(*room, [&](const CacheEntry& e) { return e.viewId == viewId; });
    Message out(Op::Destroyed);
    out.set(Key::ViewIds, Value(ValueArray{Value(viewId)})).set(Key::Sender, Value(p.actor));
    auto bytes = EncodeMessage(out);
    // A joiner loads scene objects with the scene and has to be told that this one is gone. An
    // instantiated object needs no such entry, because its instantiation has just left the cache.
    if (scene) cachePush(*room, {CacheEntry::Kind::SceneDestroy, viewId, p.actor, 0, true, bytes});
    broadcast(*room, bytes);
}

void RoomServer::Impl::onState(Peer& p, ParamReader& r, const Message& m) {
    int32_t viewId = r.integer(Key::ViewId);
    r.bytes(Key::Data);
    if (!r.ok()) return;
    Room* room = p.room;
    if (!room) return;  // state racing a leave is no fault
    auto it = room->objects.find(viewId);
    // -1 marks an unknown view and matches no owner, unlike 0, which the master may stream for.
    int32_t owner = -1;
    if (it != room->objects.end())
        owner = it->second.owner;
    else if (viewId > 0 && viewId < kFirstRoomObjectViewId)
        owner = 0;
    bool allowed = owner == p.actor || (owner == 0 && p.actor == room->master);
    if (!allowed) {
        ++stats.dropped;
        ++stats.droppedNotOwner;
        // Logged on a peer's first denied stream alone, as streams arrive often. Unknown views are
        // neither logged nor counted in deniedStreams, because the owner test comes first.
        if (owner >= 0 && p.deniedStreams++ == 0)
            log(LogLevel::Warning, who(p) + " streamed view " + std::to_string(viewId) + " it does not own");
        return;
    }
    // Forwards a copy of the incoming message, payload included, with Sender set by the server. It
    // goes out unreliably and uncached: a later state replaces a lost one.
    Message out = m;
    out.set(Key::Sender, Value(p.actor));
    broadcast(*room, EncodeMessage(out), p.actor, Channel::Unreliable);
}

}  // namespace orva::room
