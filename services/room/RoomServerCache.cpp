// RoomServerCache.cpp -- a room's buffered history: what it keeps, what leaves with a peer, and the
// paged snapshot and replay a joiner receives.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

// True means the peer has already been sent a refusal, so the caller only has to stop. The entry
// count is tested before the byte budgets. Nothing is reserved here, and cachePush checks no limit
// itself, so this has to run before it.
bool RoomServer::Impl::cacheFull(Peer& p, Room& room, Op op, size_t entryBytes) {
    if (room.cache.size() >= config.maxCachedEntries) {
        refuse(p, op, ErrorCode::BudgetExceeded, "room cache full");
        return true;
    }
    return overBudget(p, op, room, entryBytes);
}

void RoomServer::Impl::cachePush(Room& room, CacheEntry entry) {
    // The size is read before the move below, which would leave entry.bytes empty and the room's
    // byte count too low.
    account(room, 0, entry.bytes.size());
    room.cache.push_back(std::move(entry));
}

// A leaver's objects, the calls buffered for them and everything it buffered go with it.
void RoomServer::Impl::cleanUpAfter(Room& room, int32_t nr) {
    ValueArray gone;
    std::set<int32_t> ids;
    for (auto it = room.objects.begin(); it != room.objects.end();) {
        if (it->second.owner == nr) {
            ids.insert(it->first);
            gone.emplace_back(it->first);
            it = room.objects.erase(it);
        } else {
            ++it;
        }
    }
    // The first test drops what any sender buffered for the leaver's views, events excepted. The
    // second drops the leaver's own calls and non-global events. Scene destroys stay, and so does
    // an object entry the leaver sent whose view it no longer owns.
    cacheErase(room, [&](const CacheEntry& e) {
        if (ids.count(e.viewId) && e.kind != CacheEntry::Kind::Event) return true;
        return e.sender == nr && !e.global && e.kind != CacheEntry::Kind::SceneDestroy &&
               e.kind != CacheEntry::Kind::Object;
    });
    // The cache is purged even when the leaver owned nothing; only the Destroyed message needs at
    // least one view.
    if (gone.empty()) return;
    Message m(Op::Destroyed);
    m.set(Key::ViewIds, Value(std::move(gone))).set(Key::Sender, Value(nr));
    broadcast(room, m);
}

// The joiner's view of the room: Joined, then as many RoomSnapshot pages as the client's limits
// need (room properties first, then each actor, an actor's properties split over pages when
// large); every page but the last says More.
void RoomServer::Impl::sendJoined(Peer& p, const Room& room, int32_t actorNr) {
    ValueTable options;
    options["MaxPlayers"] = Value(room.options.maxPlayers);
    options["IsOpen"] = Value(room.options.isOpen);
    options["IsVisible"] = Value(room.options.isVisible);
    options["LobbyKeys"] = Value(ToArray(room.options.lobbyKeys));
    options["CleanupOnLeave"] = Value(room.options.cleanupOnLeave);
    options["PublishUserId"] = Value(room.options.publishUserId);
    Message page(Op::Joined);
    page.set(Key::RoomName, Value(room.name))
        .set(Key::ActorNr, Value(actorNr))
        .set(Key::Master, Value(room.master))
        .set(Key::Options, Value(std::move(options)))
        .set(Key::ServerTime, Value(serverTime()));
    constexpr size_t kPageSlack = 64;  // More, the two parameter headers, length varints
    const size_t maxBytes = config.clientLimits.maxMessageBytes - kPageSlack;
    const size_t maxElements = config.clientLimits.values.maxTotalElements;
    const size_t maxEntries = config.clientLimits.values.maxElements;
    ValueTable props;
    ValueArray actors;
    // The first page is charged for the Joined fields; later pages start at zero because the slack
    // covers their headers. Properties and actors share one byte count but have separate element
    // counts.
    size_t bytes = EncodeMessage(page).size(), propElements = 0, actorElements = 0;
    auto emit = [&](bool more) {
        page.set(Key::Properties, Value(std::move(props)))
            .set(Key::Actors, Value(std::move(actors)))
            .set(Key::More, Value(more));
        queue(p, page);
        page = Message(Op::RoomSnapshot);
        props.clear(), actors.clear();
        bytes = propElements = actorElements = 0;
    };
    auto entrySize = [](const std::string& k, const Value& v) { return k.size() + 3 + EncodedSize(v); };
    for (auto& [k, v] : room.props) {
        size_t b = entrySize(k, v), e = 1 + CountElements(v);
        // The page is closed before the entry that would overflow it. With maxElements total at
        // 100 and 98 used, a value counting 3 elements costs 4 with its key, so it opens the next
        // page.
        if (bytes + b > maxBytes || propElements + e > maxElements || props.size() >= maxEntries) emit(true);
        props.emplace(k, v);
        bytes += b, propElements += e;
    }
    for (auto& [nr, other] : room.actors) {
        ValueTable head = actorInfo(room, other, false);
        size_t headBytes = EncodedSize(Value(head)) + 16, headElements = 2 + head.size();
        ValueTable* current = nullptr;
        // Starts an entry for this actor, on a new page if needed. The head is repeated on each
        // page the actor spans, so every part names its actor.
        auto open = [&] {
            if (bytes + headBytes > maxBytes || actorElements + headElements > maxElements ||
                actors.size() >= maxEntries)
                emit(true);
            ValueTable entry = head;
            entry["Properties"] = Value(ValueTable{});
            actors.emplace_back(std::move(entry));
            current = &actors.back().get<ValueTable>()["Properties"].get<ValueTable>();
            bytes += headBytes, actorElements += headElements;
        };
        // Opened before the loop so that an actor without properties is still listed.
        open();
        for (auto& [k, v] : other.props) {
            size_t b = entrySize(k, v), e = 1 + CountElements(v);
            if (bytes + b > maxBytes || actorElements + e > maxElements || current->size() >= maxEntries) {
                // emit empties actors and leaves current dangling, so open must follow before the
                // next write.
                emit(true);
                open();
            }
            current->emplace(k, v);
            bytes += b, actorElements += e;
        }
    }
    // Sent even when nothing is left over: a small room gets a single Joined with More false,
    // which ends the sequence.
    emit(false);
}

}  // namespace orva::room
