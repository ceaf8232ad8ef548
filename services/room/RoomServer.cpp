/*
 * Turns transport events into decoded client messages, passes each to its handler, and packs the
 * answers into frames per peer and channel. Incoming data runs from onEvent through onFrame to
 * handle; outgoing messages collect in the peer's buffers through queue until sendFrame hands them
 * to the transport. The caller drives this with receive, tick and flush, or with update, which
 * runs them in that order. receive and tick set nowMs, the clock the other steps read. drop and
 * forget destroy the peer, so a reference to it must not be used after either.
 */
#include "services/room/RoomServer.h"

#include "net/RoomSchema.h"
#include "services/room/RoomServerImpl.h"

namespace orva::room {

// Names in log lines come from peers; control characters could forge lines, so they are masked.
void RoomServer::Impl::log(LogLevel level, std::string text) {
    if (!config.log) return;
    // text is a copy, so masking leaves the caller's string alone. The cast matters where char is
    // signed: bytes from 0x80 up, as in UTF-8 names, would compare as negative and be masked too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    config.log(level, text);
}

// Gives "peer 7", or "peer 7 (Ann)" once a nickname is set.
std::string RoomServer::Impl::who(const Peer& p) {
    return "peer " + std::to_string(p.id) + (p.nick.empty() ? "" : " (" + p.nick + ")");
}

// A frame closes at the byte cap or at the client's message cap, whichever comes first.
void RoomServer::Impl::queue(Peer& p, Channel ch, const std::vector<uint8_t>& msg) {
    if (msg.size() > config.clientLimits.maxMessageBytes) {
        // Every builder sizes its messages to fit; reaching this is a relay fault, never the peer's.
        log(LogLevel::Error, "not sent to " + who(p) + ": message of " + std::to_string(msg.size()) +
                                 " bytes exceeds the client's limit");
        return;
    }
    int c = static_cast<int>(ch);
    auto& out = p.out[c];
    // Voice shares the unreliable limit; only the reliable channel has its own.
    size_t limit = ch == Channel::Reliable ? config.outReliableFrameBytes : config.outUnreliableFrameBytes;
    // With a limit of 1200 and 1000 bytes waiting, a message of 196 makes 1201 with the 5 added,
    // so the waiting frame goes out first. An empty buffer takes any message, so one larger than
    // the limit travels in a frame of its own.
    if (!out.empty() &&
        (out.size() + msg.size() + 5 > limit || p.outMessages[c] >= config.clientLimits.maxMessagesPerFrame))
        sendFrame(p, ch);
    AppendToFrame(out, msg.data(), msg.size());
    ++p.outMessages[c];
    ++stats.messagesOut;
}

// Does nothing on an empty buffer, so flush can call it for each channel. The buffer and its
// message count are reset together, because queue checks both to decide when a frame is full.
void RoomServer::Impl::sendFrame(Peer& p, Channel ch) {
    auto& out = p.out[static_cast<int>(ch)];
    if (out.empty()) return;
    transport.send(p.id, ch, out.data(), out.size());
    ++stats.framesOut;
    stats.bytesOut += out.size();
    out.clear();
    p.outMessages[static_cast<int>(ch)] = 0;
}

// The peer stays connected and gets the general text for the code; detail goes to the log only.
void RoomServer::Impl::refuse(Peer& p, Op failed, ErrorCode code, const std::string& detail) {
    ++stats.refused;
    // The range check keeps a code outside the table from indexing past the end of the counters.
    if (int i = int(code); i >= 0 && i < net::kErrorCodeCount) ++stats.refusedBy[size_t(i)];
    logLimited(&p, LogKind::Refusal, LogLevel::Info,
               who(p) + ": " + OpName(failed) + " refused: " + ErrorText(code) +
                   (detail.empty() ? "" : " (" + detail + ")"));
    Message m(Op::OperationFailed);
    m.set(Key::FailedOp, Value(int32_t(failed)))
        .set(Key::Code, Value(int32_t(code)))
        .set(Key::Reason, Value(ErrorText(code)));
    queue(p, m);
}

// Tells the peer why, sends what it had pending, and forgets it; its room carries on without it.
void RoomServer::Impl::drop(Peer& p, ErrorCode code, const std::string& reason) {
    ++stats.peersDropped;
    if (int i = int(code); i >= 0 && i < net::kErrorCodeCount) ++stats.peersDroppedBy[size_t(i)];
    log(LogLevel::Warning, who(p) + " disconnected: " + reason);
    Message bye(Op::Bye);
    bye.set(Key::Code, Value(int32_t(code))).set(Key::Reason, Value(reason));
    queue(p, bye);
    // Sent now and not left to flush, which walks peers and would no longer find this one.
    sendFrame(p, Channel::Reliable);
    transport.disconnect(p.id);
    // Has to come last, since it destroys p. Callers return without touching the peer again.
    forget(p);
}

// Takes the peer out of its room and lobby before erasing it from peers, because the room and
// lobby hold pointers to it.
void RoomServer::Impl::forget(Peer& p) {
    if (p.room) leaveRoom(p, true);
    logSuppressedOf(p);
    if (p.lobby) {
        p.lobby->members.erase(&p);
        auto it = p.lobby->byUserId.find(p.userId);
        // The user id may by now belong to a newer peer, whose entry must stay.
        if (it != p.lobby->byUserId.end() && it->second == &p) p.lobby->byUserId.erase(it);
        --p.lobby->peers;
        p.lobby->statsChanged = true;
    }
    // peers owns the object, so p is gone after this line.
    peers.erase(p.id);
}

// The bytes are encoded once and queued for each member except the actor numbered except.
void RoomServer::Impl::broadcast(Room& r, const std::vector<uint8_t>& bytes, int32_t except, Channel ch) {
    forMembers(r, [&](Actor& a) {
        if (a.number != except) queue(*a.peer, ch, bytes);
    });
}

void RoomServer::Impl::onEvent(TransportEvent& ev) {
    using Kind = TransportEvent::Kind;
    if (ev.kind == Kind::Connected) {
        auto p = std::make_unique<Peer>();
        p->id = ev.peer;
        p->connectedAtMs = p->lastRefillMs = nowMs;
        // The allowances start full, so a new peer can send a burst at once.
        p->messageTokens = config.messageBurst;
        p->voiceTokens = config.voiceBurst;
        p->byteTokens = config.byteBurst;
        log(LogLevel::Info, "peer " + std::to_string(ev.peer) + " connected");
        peers[ev.peer] = std::move(p);
        // Entries are appended in order of connection, which lets tick stop at the first one that
        // is not yet due.
        awaitingHello.emplace_back(ev.peer, nowMs);
        return;
    }
    auto it = peers.find(ev.peer);
    // An event can still name a peer that drop has already removed; it is ignored.
    if (it == peers.end()) return;
    Peer& p = *it->second;
    if (ev.kind == Kind::Disconnected) {
        if (ev.timedOut) ++stats.peersTimedOut;
        log(ev.timedOut ? LogLevel::Warning : LogLevel::Info,
            who(p) + (ev.timedOut ? " timed out" : " disconnected") +
                (p.room ? " in room " + p.room->name : ""));
        forget(p);
        return;
    }
    onFrame(p, ev.channel, ev.data);
}

void RoomServer::Impl::onFrame(Peer& p, Channel ch, const std::vector<uint8_t>& data) {
    stats.bytesIn += data.size();
    size_t limit = ch == Channel::Reliable ? config.maxReliableFrameBytes : config.maxUnreliableFrameBytes;
    // The size is checked before any parsing. The bytes are already counted in bytesIn, so
    // rejected frames show there too.
    if (data.size() > limit)
        return drop(p, ErrorCode::ProtocolError, "datagram of " + std::to_string(data.size()) + " bytes");
    std::string error;
    if (!SplitFrame(data.data(), data.size(), slices, &error, inbound))
        return drop(p, ErrorCode::ProtocolError, error);
    // The whole frame is charged before its first message is handled, so a frame over the
    // allowance has no effect at all.
    if (!spend(p, static_cast<double>(slices.size()), static_cast<double>(data.size())))
        return drop(p, ErrorCode::RateExceeded, ErrorText(ErrorCode::RateExceeded));
    std::vector<FrameSlice> mine;  // handlers may not reenter, but keep the list our own
    mine.swap(frameSlices);
    mine.assign(slices.begin(), slices.end());
    struct GiveBack {  // the buffer goes back for the next frame, whichever way this one ends
        std::vector<FrameSlice>& mine;
        std::vector<FrameSlice>& spare;
        ~GiveBack() { spare.swap(mine); }
    } giveBack{mine, frameSlices};
    // Copied because a handler may destroy p, and the check at the end of the loop still needs the
    // id.
    PeerId id = p.id;
    for (auto& s : mine) {
        Message m;
        // Messages are decoded one by one, so those ahead of a malformed one in the same frame
        // have already taken effect.
        if (!DecodeMessage(s.data, s.size, m, &error, inbound))
            return drop(p, ErrorCode::ProtocolError, error);
        ++stats.messagesIn;
        if (!handle(p, ch, m, error))
            return drop(p, ErrorCode::ProtocolError, std::string(OpName(m.op)) + ": " + error);
        if (!peers.count(id)) return;  // the handler dropped it
    }
}

// False only for a malformed message; refusals are answered and return true.
bool RoomServer::Impl::handle(Peer& p, Channel ch, const Message& m, std::string& error) {
    if (!p.hello && m.op != Op::Hello) return error = "first message must be Hello", false;
    if (ch == Channel::Unreliable && m.op != Op::State && m.op != Op::Ping)
        return error = "only state and ping may travel unreliably", false;
    // Compares two conditions: a voice message on another channel fails, and so does anything else
    // on the voice channel.
    if ((ch == Channel::Voice) != (m.op == Op::Voice))
        return error = "voice travels on the voice channel only", false;
    if (!CheckMessage(m, Side::Client, &error)) return false;
    ParamReader r(m);
    bool known = true;
    switch (m.op) {
        case Op::Hello:
            onHello(p, r);
            break;
        case Op::Ping:
            onPing(p, r, ch);
            break;
        case Op::JoinLobby:
            onJoinLobby(p);
            break;
        case Op::LeaveLobby:
            onLeaveLobby(p);
            break;
        case Op::FindFriends:
            onFindFriends(p, r);
            break;
        case Op::CreateRoom:
            onCreateRoom(p, r, m);
            break;
        case Op::JoinRoom:
            onJoinRoom(p, r);
            break;
        case Op::JoinRandom:
            onJoinRandom(p, r);
            break;
        case Op::LeaveRoom:
            onLeaveRoom(p, r);
            break;
        case Op::SetProperties:
            onSetProperties(p, r, m);
            break;
        case Op::SetNickName:
            onSetNickName(p, r);
            break;
        case Op::SetRoomFlags:
            onSetRoomFlags(p, r, m);
            break;
        case Op::RaiseEvent:
            onRaiseEvent(p, r);
            break;
        case Op::Rpc:
            onRpc(p, r);
            break;
        case Op::Instantiate:
            onInstantiate(p, r);
            break;
        case Op::Destroy:
            onDestroy(p, r);
            break;
        case Op::State:
            onState(p, r, m);
            break;
        case Op::Voice:
            onVoice(p, r);
            break;
        case Op::RemoveActor:
            onRemoveActor(p, r);
            break;
        default:
            known = false;
    }
    if (!known) return error = "not a client operation", false;
    // Errors from reading parameters show up here, after the handler has run. Only r is consulted,
    // not p, which the handler may have destroyed.
    if (!r.ok()) return error = r.error(), false;
    return true;
}

void RoomServer::Impl::tick() {
    if (directed()) syncDirectory();
    while (!awaitingHello.empty()) {
        auto [id, since] = awaitingHello.front();
        auto it = peers.find(id);
        // The connection time is compared as well as the id, so an old entry cannot time out a
        // later connection that reuses the id.
        if (it != peers.end() && !it->second->hello && it->second->connectedAtMs == since) {
            // With a timeout of 5000, a peer connected at 1000 is kept at 6000 and dropped at
            // 6001. The entries behind it are no older, so the loop can stop.
            if (nowMs - since <= config.helloTimeoutMs) break;
            drop(*it->second, ErrorCode::Timeout, "no hello");
        }
        awaitingHello.pop_front();
    }
    // The walk over rooms and actors is skipped until the earliest known deadline has come.
    bool timers = nowMs >= timersDueMs;
    if (timers) timersDueMs = INT64_MAX;  // set again below from what is still waiting
    for (auto& [key, l] : lobbies) {
        std::vector<Room*> expired;
        if (timers)
            for (auto& [name, room] : l->rooms) {
                // Collected first and erased afterwards, since erasing from actors during the loop
                // would invalidate its iterator.
                std::vector<int32_t> gone;
                for (auto& [nr, a] : room->actors) {
                    if (!a.inactive) continue;
                    if (nowMs - a.inactiveSinceMs >= room->options.playerTtlMs)
                        gone.push_back(nr);
                    else
                        timerAt(a.inactiveSinceMs, room->options.playerTtlMs);
                }
                for (int32_t nr : gone) {
                    eraseActor(*room, room->actors.find(nr));
                    if (room->options.cleanupOnLeave) cleanUpAfter(*room, nr);
                    Message left(Op::ActorLeft);
                    left.set(Key::ActorNr, Value(nr)).set(Key::Inactive, Value(false));
                    broadcast(*room, left);
                }
                // An inactive actor still counts as present: the room's own time to live applies
                // only when actors is empty. A negative emptySinceMs means no such wait is
                // running.
                if (room->activeCount() == 0 && room->emptySinceMs >= 0 && room->actors.empty() &&
                    nowMs - room->emptySinceMs >= room->options.emptyRoomTtlMs)
                    expired.push_back(room.get());
                else if (room->emptySinceMs >= 0 && room->actors.empty())
                    timerAt(room->emptySinceMs, room->options.emptyRoomTtlMs);
            }
        // Rooms are removed after the walk, so the map is not changed while it is being iterated.
        for (Room* r : expired) removeRoom(*r);
        // Lobby updates keep their own interval and are checked on each tick, whether or not a
        // timer was due.
        if (nowMs - l->lastUpdateMs >= config.lobbyUpdateIntervalMs) sendLobbyUpdates(*l);
    }
    // A lobby is one application version in one region; once nobody and nothing is left in it, it
    // would only hold memory.
    std::erase_if(lobbies, [](const auto& kv) { return kv.second->peers == 0 && kv.second->rooms.empty(); });
}

void RoomServer::Impl::flush() {
    for (auto& [id, p] : peers) {
        sendFrame(*p, Channel::Reliable);
        sendFrame(*p, Channel::Unreliable);
        sendFrame(*p, Channel::Voice);
    }
    // Runs after the loop, because removing a peer while peers is being walked would break the
    // iteration, and before the transport's flush, so whatever it sends leaves in the same round.
    dropSlowReaders();
    transport.flush();
}

RoomServer::RoomServer(Transport& transport, RoomServerConfig config)
    : impl_(std::make_unique<Impl>(transport, std::move(config))) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the public header need
// not provide that.
RoomServer::~RoomServer() = default;

void RoomServer::receive(int64_t nowMs, int waitMs) {
    if (impl_->startMs < 0) impl_->startMs = nowMs;
    impl_->nowMs = nowMs;
    TransportEvent ev;
    while (impl_->transport.poll(ev, waitMs)) {
        impl_->onEvent(ev);
        // Only the first poll may wait; after an event the rest of the queue is drained without
        // blocking.
        waitMs = 0;
    }
}

void RoomServer::tick(int64_t nowMs) {
    if (impl_->startMs < 0) impl_->startMs = nowMs;
    impl_->nowMs = nowMs;
    impl_->tick();
}

void RoomServer::flush() {
    impl_->flush();
}

// The order lets answers to messages just received, and whatever the timers cause, go out in the
// same round.
void RoomServer::update(int64_t nowMs, int waitMs) {
    receive(nowMs, waitMs);
    tick(nowMs);
    flush();
}

RoomServer::Stats RoomServer::stats() const {
    // Running counters are copied; the sizes below are worked out at each call by visiting every
    // room, so the cost grows with their number.
    Stats s = impl_->stats;
    s.peers = impl_->peers.size();
    s.lobbies = impl_->lobbies.size();
    s.roomBytes = impl_->roomBytes;
    for (auto& [k, l] : impl_->lobbies) {
        s.rooms += l->rooms.size();
        s.playersInLobby += l->members.size();
        for (auto& [n, r] : l->rooms) {
            s.playersInRooms += r->activeCount();
            s.largestRoomBytes = std::max(s.largestRoomBytes, r->bytes);
        }
    }
    return s;
}

}  // namespace orva::room
