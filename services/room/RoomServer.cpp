#include "services/room/RoomServer.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "net/RoomSecret.h"

namespace orva::room {

using namespace orva::net;

namespace {

struct Peer;
struct Room;

struct Actor {
    int32_t number = 0;
    Peer* peer = nullptr;  // null while inactive
    std::string nick, userId;
    ValueTable props;
    size_t propsBytes = 0;
    bool inactive = false;
    int64_t inactiveSinceMs = 0;
};

struct NetObject {
    int32_t owner = 0;  // actor number; 0 = the room
    int32_t creator = 0;
};

// One replayed entry of a room's history: kept in arrival order so a joiner sees what others saw.
struct CacheEntry {
    enum class Kind : uint8_t { Object, Rpc, Event, SceneDestroy } kind;
    int32_t viewId = 0;
    int32_t sender = 0;
    int32_t code = 0;
    bool global = false;  // a cached event that stays after its sender leaves
    std::vector<uint8_t> bytes;
};

struct RoomOptions {
    int32_t maxPlayers = 0;  // 0 = no limit
    bool isOpen = true, isVisible = true;
    std::vector<std::string> lobbyKeys;
    bool cleanupOnLeave = true;
    int64_t emptyRoomTtlMs = 0;
    int64_t playerTtlMs = 0;
    bool publishUserId = false;
};

struct Lobby;

struct Room {
    std::string name;
    Lobby* lobby = nullptr;
    RoomOptions options;
    ValueTable props;
    size_t propsBytes = 0;
    size_t bytes = 0;                 // what the room holds for its peers: every property table and the cache
    Bytes secretDigest;               // empty: anyone may join by name; never listed, relayed or logged
    std::map<int32_t, Actor> actors;  // by actor number: the room's player order
    int32_t nextActor = 1;
    int32_t master = 0;
    std::map<int32_t, NetObject> objects;
    std::vector<CacheEntry> cache;
    int64_t emptySinceMs = -1;
    uint64_t createdSeq = 0;

    size_t activeCount() const {
        size_t n = 0;
        for (auto& [nr, a] : actors) n += a.inactive ? 0 : 1;
        return n;
    }
};

// Everything one application version in one region sees; other versions never meet it.
struct Lobby {
    std::string key;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    std::set<Peer*> members;  // peers in the lobby
    std::unordered_map<std::string, Peer*> byUserId;
    size_t peers = 0;
    std::set<std::string> changedRooms, removedRooms;
    bool statsChanged = false;
    int64_t lastUpdateMs = -1000000;
};

// Repeated log lines of one kind from one source are capped per window; the first line of the next
// window says how many were left out.
enum class LogKind : uint8_t { Refusal, Create, Join, Leave, Count_ };
struct LogBudget {
    int64_t windowStartMs = INT64_MIN / 2;
    size_t lines = 0;
    uint64_t suppressed = 0;
};

struct Peer {
    PeerId id = 0;
    int64_t connectedAtMs = 0;
    bool hello = false;
    Lobby* lobby = nullptr;
    std::string userId, nick;
    bool inLobby = false;
    Room* room = nullptr;
    int32_t actor = 0;
    double messageTokens = 0, byteTokens = 0;
    int64_t lastRefillMs = 0;
    std::vector<uint8_t> out[2];
    size_t outMessages[2] = {0, 0};
    uint64_t deniedStreams = 0;
    LogBudget logBudgets[static_cast<int>(LogKind::Count_)];
};

ValueArray ToArray(const std::vector<std::string>& v) {
    ValueArray a;
    for (auto& s : v) a.emplace_back(s);
    return a;
}

size_t EntryBytes(const std::string& key, const Value& v) {
    return key.size() + EncodedSize(v);
}

// What a table's budget counts after `changed` is merged into it (a null removes its key).
size_t MergedBytes(const ValueTable& table, size_t current, const ValueTable& changed) {
    for (auto& [k, v] : changed) {
        auto it = table.find(k);
        if (it != table.end()) current -= EntryBytes(k, it->second);
        if (!v.isNull()) current += EntryBytes(k, v);
    }
    return current;
}

}  // namespace

struct RoomServer::Impl {
    Transport& transport;
    RoomServerConfig config;
    MessageLimits inbound;
    std::unordered_map<PeerId, std::unique_ptr<Peer>> peers;
    std::map<std::string, std::unique_ptr<Lobby>> lobbies;
    int64_t nowMs = 0;
    int64_t startMs = -1;
    uint64_t roomSeq = 0;
    size_t roomBytes = 0;  // every room's bytes, against the server's budget
    LogBudget relayLogBudget;
    Stats stats;
    std::vector<FrameSlice> slices;  // reused per frame
    std::vector<uint8_t> scratch;

    Impl(Transport& t, RoomServerConfig c)
        : transport(t), config(std::move(c)), inbound(RelayInboundLimits(config.clientLimits)) {
        config.maxPropertyKeys = std::min(config.maxPropertyKeys, config.clientLimits.values.maxElements);
        // A joiner is sent the whole room at once; that alone must not count as falling behind.
        config.maxPeerBacklogBytes = std::max(config.maxPeerBacklogBytes, 2 * config.maxRoomBytes);
    }

    // Names in log lines come from peers; control characters could forge lines, so they are masked.
    void log(LogLevel level, std::string text) {
        if (!config.log) return;
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        config.log(level, text);
    }
    // A line of `kind` on behalf of `p` (or of the relay itself, for rooms closing on a timer).
    void logLimited(Peer* p, LogKind kind, LogLevel level, const std::string& text) {
        LogBudget& b = p ? p->logBudgets[static_cast<int>(kind)] : relayLogBudget;
        std::string tail;
        if (nowMs - b.windowStartMs >= config.logWindowMs) {
            if (b.suppressed) tail = " (" + std::to_string(b.suppressed) + " similar lines suppressed)";
            b = LogBudget{nowMs, 0, 0};
        }
        if (b.lines >= config.logLinesPerWindow) {
            ++b.suppressed;
            ++stats.logLinesSuppressed;
            return;
        }
        ++b.lines;
        log(level, text + tail);
    }
    // What a peer's budgets held back when it goes, so the count is never lost.
    void logSuppressedOf(const Peer& p) {
        uint64_t n = 0;
        for (auto& b : p.logBudgets) n += b.suppressed;
        if (n) log(LogLevel::Info, who(p) + ": " + std::to_string(n) + " similar lines suppressed");
    }

    // The relay's clock runs in 64 bits; the wire carries its low 32, which clients unwrap.
    int64_t clockMs() const { return nowMs - startMs + config.clockStartMs; }
    int32_t serverTime() const { return static_cast<int32_t>(static_cast<uint32_t>(clockMs())); }
    static std::string who(const Peer& p) {
        return "peer " + std::to_string(p.id) + (p.nick.empty() ? "" : " (" + p.nick + ")");
    }

    // ---- sending ------------------------------------------------------------------------------

    // A frame closes at the byte cap or at the client's message cap, whichever comes first.
    void queue(Peer& p, Channel ch, const std::vector<uint8_t>& msg) {
        if (msg.size() > config.clientLimits.maxMessageBytes) {
            // Every builder sizes its messages to fit; reaching this is a relay fault, never the peer's.
            log(LogLevel::Error, "not sent to " + who(p) + ": message of " + std::to_string(msg.size()) +
                                     " bytes exceeds the client's limit");
            return;
        }
        int c = static_cast<int>(ch);
        auto& out = p.out[c];
        size_t limit =
            ch == Channel::Reliable ? config.outReliableFrameBytes : config.outUnreliableFrameBytes;
        if (!out.empty() && (out.size() + msg.size() + 5 > limit ||
                             p.outMessages[c] >= config.clientLimits.maxMessagesPerFrame))
            sendFrame(p, ch);
        AppendToFrame(out, msg.data(), msg.size());
        ++p.outMessages[c];
        ++stats.messagesOut;
    }
    void queue(Peer& p, const Message& m, Channel ch = Channel::Reliable) { queue(p, ch, EncodeMessage(m)); }

    void sendFrame(Peer& p, Channel ch) {
        auto& out = p.out[static_cast<int>(ch)];
        if (out.empty()) return;
        transport.send(p.id, ch, out.data(), out.size());
        ++stats.framesOut;
        out.clear();
        p.outMessages[static_cast<int>(ch)] = 0;
    }

    void refuse(Peer& p, Op failed, ErrorCode code, const std::string& detail = {}) {
        ++stats.refused;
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
    void drop(Peer& p, ErrorCode code, const std::string& reason) {
        ++stats.peersDropped;
        log(LogLevel::Warning, who(p) + " disconnected: " + reason);
        Message bye(Op::Bye);
        bye.set(Key::Code, Value(int32_t(code))).set(Key::Reason, Value(reason));
        queue(p, bye);
        sendFrame(p, Channel::Reliable);
        transport.disconnect(p.id);
        forget(p);
    }

    void forget(Peer& p) {
        if (p.room) leaveRoom(p, true);
        logSuppressedOf(p);
        if (p.lobby) {
            p.lobby->members.erase(&p);
            auto it = p.lobby->byUserId.find(p.userId);
            if (it != p.lobby->byUserId.end() && it->second == &p) p.lobby->byUserId.erase(it);
            --p.lobby->peers;
            p.lobby->statsChanged = true;
        }
        peers.erase(p.id);
    }

    template <class F>
    void forMembers(Room& r, F&& f) {
        for (auto& [nr, a] : r.actors)
            if (a.peer) f(a);
    }
    void broadcast(Room& r, const std::vector<uint8_t>& bytes, int32_t except = 0,
                   Channel ch = Channel::Reliable) {
        forMembers(r, [&](Actor& a) {
            if (a.number != except) queue(*a.peer, ch, bytes);
        });
    }
    void broadcast(Room& r, const Message& m, int32_t except = 0) { broadcast(r, EncodeMessage(m), except); }

    // ---- budgets ------------------------------------------------------------------------------

    void account(Room& room, size_t before, size_t after) {
        room.bytes = room.bytes - before + after;
        roomBytes = roomBytes - before + after;
    }

    // Refuses (and answers) growth that would take the room or the server past its byte budget.
    bool overBudget(Peer& p, Op op, const Room& room, size_t growth) {
        const char* what = room.bytes + growth > config.maxRoomBytes    ? "room memory budget reached"
                           : roomBytes + growth > config.maxServerBytes ? "server memory budget reached"
                                                                        : nullptr;
        if (!what) return false;
        refuse(p, op, ErrorCode::BudgetExceeded, what);
        return true;
    }

    // Merges `changed` into one of the room's tables when it stays within the table's, the room's and
    // the server's budgets; false (answered) when it would not.
    bool writeTable(Peer& p, Op op, Room& room, ValueTable& table, size_t& tableBytes,
                    const ValueTable& changed) {
        size_t after = MergedBytes(table, tableBytes, changed);
        if (after > config.maxPropertyTableBytes) {
            refuse(p, op, ErrorCode::BudgetExceeded, "property table budget reached");
            return false;
        }
        if (after > tableBytes && overBudget(p, op, room, after - tableBytes)) return false;
        for (auto& [k, v] : changed) v.isNull() ? void(table.erase(k)) : void(table[k] = v);
        account(room, tableBytes, after);
        tableBytes = after;
        return true;
    }

    bool cacheFull(Peer& p, Room& room, Op op, size_t entryBytes) {
        if (room.cache.size() >= config.maxCachedEntries) {
            refuse(p, op, ErrorCode::BudgetExceeded, "room cache full");
            return true;
        }
        return overBudget(p, op, room, entryBytes);
    }

    void cachePush(Room& room, CacheEntry entry) {
        account(room, 0, entry.bytes.size());
        room.cache.push_back(std::move(entry));
    }

    template <class Pred>
    void cacheErase(Room& room, Pred&& pred) {
        size_t freed = 0;
        std::erase_if(room.cache, [&](const CacheEntry& e) {
            bool gone = pred(e);
            if (gone) freed += e.bytes.size();
            return gone;
        });
        account(room, freed, 0);
    }

    void eraseActor(Room& room, std::map<int32_t, Actor>::iterator it) {
        account(room, it->second.propsBytes, 0);
        room.actors.erase(it);
    }

    // A peer that reads slower than its room talks is dropped before its backlog outgrows the budget.
    void dropSlowReaders() {
        std::vector<Peer*> slow;
        for (auto& [id, p] : peers)
            if (transport.pendingBytes(id) > config.maxPeerBacklogBytes) slow.push_back(p.get());
        for (Peer* p : slow)
            drop(*p, ErrorCode::TooSlow,
                 std::string(ErrorText(ErrorCode::TooSlow)) + ": " +
                     std::to_string(transport.pendingBytes(p->id)) + " bytes waiting");
    }

    // ---- receiving ----------------------------------------------------------------------------

    void onEvent(TransportEvent& ev) {
        using Kind = TransportEvent::Kind;
        if (ev.kind == Kind::Connected) {
            auto p = std::make_unique<Peer>();
            p->id = ev.peer;
            p->connectedAtMs = p->lastRefillMs = nowMs;
            p->messageTokens = config.messageBurst;
            p->byteTokens = config.byteBurst;
            log(LogLevel::Info, "peer " + std::to_string(ev.peer) + " connected");
            peers[ev.peer] = std::move(p);
            return;
        }
        auto it = peers.find(ev.peer);
        if (it == peers.end()) return;
        Peer& p = *it->second;
        if (ev.kind == Kind::Disconnected) {
            log(ev.timedOut ? LogLevel::Warning : LogLevel::Info,
                who(p) + (ev.timedOut ? " timed out" : " disconnected") +
                    (p.room ? " in room " + p.room->name : ""));
            forget(p);
            return;
        }
        onFrame(p, ev.channel, ev.data);
    }

    bool spend(Peer& p, double messages, double bytes) {
        double dt = static_cast<double>(nowMs - p.lastRefillMs) / 1000.0;
        p.lastRefillMs = nowMs;
        p.messageTokens = std::min(config.messageBurst, p.messageTokens + dt * config.messagesPerSecond);
        p.byteTokens = std::min(config.byteBurst, p.byteTokens + dt * config.bytesPerSecond);
        p.messageTokens -= messages;
        p.byteTokens -= bytes;
        return p.messageTokens >= 0 && p.byteTokens >= 0;
    }

    void onFrame(Peer& p, Channel ch, const std::vector<uint8_t>& data) {
        size_t limit =
            ch == Channel::Reliable ? config.maxReliableFrameBytes : config.maxUnreliableFrameBytes;
        if (data.size() > limit)
            return drop(p, ErrorCode::ProtocolError, "datagram of " + std::to_string(data.size()) + " bytes");
        std::string error;
        if (!SplitFrame(data.data(), data.size(), slices, &error, inbound))
            return drop(p, ErrorCode::ProtocolError, error);
        if (!spend(p, static_cast<double>(slices.size()), static_cast<double>(data.size())))
            return drop(p, ErrorCode::RateExceeded, ErrorText(ErrorCode::RateExceeded));
        std::vector<FrameSlice> mine = slices;  // handlers may not reenter, but keep the list our own
        PeerId id = p.id;
        for (auto& s : mine) {
            Message m;
            if (!DecodeMessage(s.data, s.size, m, &error, inbound))
                return drop(p, ErrorCode::ProtocolError, error);
            ++stats.messagesIn;
            if (!handle(p, ch, m, error))
                return drop(p, ErrorCode::ProtocolError, std::string(OpName(m.op)) + ": " + error);
            if (!peers.count(id)) return;  // the handler dropped it
        }
    }

    // False only for a malformed message; refusals are answered and return true.
    bool handle(Peer& p, Channel ch, const Message& m, std::string& error) {
        if (!p.hello && m.op != Op::Hello) return error = "first message must be Hello", false;
        if (ch == Channel::Unreliable && m.op != Op::State && m.op != Op::Ping)
            return error = "only state and ping may travel unreliably", false;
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
                onCreateRoom(p, r);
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
            default:
                known = false;
        }
        if (!known) return error = "not a client operation", false;
        if (!r.ok()) return error = r.error(), false;
        return true;
    }

    bool nameOk(ParamReader& r, const char* what, const std::string& s, bool allowEmpty = true) {
        if (!allowEmpty && s.empty()) return r.reject(std::string("empty ") + what);
        if (s.size() > config.maxNameBytes)
            return r.reject(std::string(what) + " of " + std::to_string(s.size()) + " bytes (limit " +
                            std::to_string(config.maxNameBytes) + ")");
        return true;
    }
    static bool inRange(ParamReader& r, const char* what, int64_t v, int64_t lo, int64_t hi) {
        if (v >= lo && v <= hi) return true;
        return r.reject(std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) +
                        ".." + std::to_string(hi));
    }

    // ---- connection ---------------------------------------------------------------------------

    void onHello(Peer& p, ParamReader& r) {
        if (p.hello) return (void)r.reject("second Hello");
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
        p.userId = user.empty() ? "peer-" + std::to_string(p.id) + "-" + std::to_string(nowMs) : user;
        std::string key = app + '\n' + region;
        auto& lobby = lobbies[key];
        if (!lobby) lobby = std::make_unique<Lobby>(), lobby->key = key;
        p.lobby = lobby.get();
        ++lobby->peers;
        lobby->statsChanged = true;
        lobby->byUserId[p.userId] = &p;
        log(LogLevel::Info,
            who(p) + " hello: version " + app + ", region " + (region.empty() ? "-" : region));
        Message w(Op::Welcome);
        w.set(Key::ServerTime, Value(serverTime()))
            .set(Key::ProtocolVersion, Value(kProtocolVersion))
            .set(Key::UserId, Value(p.userId));
        queue(p, w);
    }

    void onPing(Peer& p, ParamReader& r, Channel ch) {
        Message pong(Op::Pong);
        pong.set(Key::ClientTime, Value(r.integer(Key::ClientTime)))
            .set(Key::ServerTime, Value(serverTime()));
        if (!r.ok()) return;
        // Sent at once rather than at the next send tick, so the round trip measures the network.
        scratch.clear();
        auto bytes = EncodeMessage(pong);
        AppendToFrame(scratch, bytes.data(), bytes.size());
        transport.send(p.id, ch, scratch.data(), scratch.size());
        ++stats.messagesOut;
    }

    // ---- lobby --------------------------------------------------------------------------------

    // Listed values are bounded per room, so a page of the room list holds many rooms; a value past
    // the bound is left out of the listing, not the room.
    ValueTable roomInfo(const Room& room) const {
        ValueTable props;
        size_t bytes = 0;
        for (auto& k : room.options.lobbyKeys) {
            auto it = room.props.find(k);
            if (it == room.props.end()) continue;
            size_t b = k.size() + 3 + EncodedSize(it->second);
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

    Message lobbyStats(const Lobby& l) const {
        size_t inRooms = 0;
        for (auto& [n, r] : l.rooms) inRooms += r->activeCount();
        Message m(Op::LobbyStats);
        m.set(Key::Rooms, Value(int32_t(l.rooms.size())))
            .set(Key::Players, Value(int32_t(l.peers)))
            .set(Key::PlayersInRooms, Value(int32_t(inRooms)))
            .set(Key::PlayersInLobby, Value(int32_t(l.members.size())));
        return m;
    }

    void onJoinLobby(Peer& p) {
        if (p.room) return refuse(p, Op::JoinLobby, ErrorCode::AlreadyInRoom);
        Lobby& l = *p.lobby;
        p.inLobby = true;
        l.members.insert(&p);
        l.statsChanged = true;
        queue(p, Message(Op::LobbyJoined));
        std::vector<const Room*> rooms;
        for (auto& [n, r] : l.rooms)
            if (r->options.isVisible) rooms.push_back(r.get());
        for (auto& page : roomListPages(rooms, {}, true)) queue(p, Channel::Reliable, page);
        queue(p, lobbyStats(l));
    }

    // The room list in as many messages as the client's limits need; only the first of a full list
    // says Full, so the client clears its list once and then adds page by page.
    std::vector<std::vector<uint8_t>> roomListPages(const std::vector<const Room*>& rooms,
                                                    const std::set<std::string>& removed, bool full) const {
        std::vector<std::vector<uint8_t>> pages;
        ValueArray listed, gone;
        size_t bytes = 0, elements = 0;
        const size_t maxBytes = config.clientLimits.maxMessageBytes / 2;
        const size_t maxElements = config.clientLimits.values.maxTotalElements / 2;
        const size_t maxEntries = config.clientLimits.values.maxElements;
        auto emit = [&] {
            Message m(Op::RoomList);
            m.set(Key::Rooms, Value(std::move(listed))).set(Key::Removed, Value(std::move(gone)));
            if (full && pages.empty()) m.set(Key::Full, Value(true));
            pages.push_back(EncodeMessage(m));
            listed.clear(), gone.clear();
            bytes = elements = 0;
        };
        for (const Room* r : rooms) {
            Value info(roomInfo(*r));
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
        if (pages.empty() || !listed.empty() || !gone.empty()) emit();
        return pages;
    }

    void onLeaveLobby(Peer& p) {
        if (!p.inLobby) return;
        leaveLobby(p);
        queue(p, Message(Op::LobbyLeft));
    }

    void leaveLobby(Peer& p) {
        p.inLobby = false;
        p.lobby->members.erase(&p);
        p.lobby->statsChanged = true;
    }

    void onFindFriends(Peer& p, ParamReader& r) {
        const ValueArray& ids = r.array(Key::UserIds, true);
        if (!r.ok()) return;
        if (!inRange(r, "friend count", int64_t(ids.size()), 0, int64_t(config.maxFriendQueries))) return;
        ValueArray out;
        for (auto& id : ids) {
            auto* s = id.tryGet<std::string>();
            if (!s) return (void)r.reject("friend id of type " + std::string(ValueTypeName(id.type())));
            if (!nameOk(r, "friend id", *s)) return;
            auto it = p.lobby->byUserId.find(*s);
            ValueTable f;
            f["UserId"] = Value(*s);
            f["Online"] = Value(it != p.lobby->byUserId.end());
            f["RoomName"] =
                Value(it != p.lobby->byUserId.end() && it->second->room ? it->second->room->name : "");
            out.emplace_back(std::move(f));
        }
        Message m(Op::FriendsResult);
        m.set(Key::Friends, Value(std::move(out)));
        queue(p, m);
    }

    void roomChanged(Room& r) {
        r.lobby->changedRooms.insert(r.name);
        r.lobby->statsChanged = true;
    }

    // ---- matchmaking --------------------------------------------------------------------------

    bool readOptions(ParamReader& r, const ValueTable& t, RoomOptions& o, ValueTable& props) {
        auto field = [&](const char* k) -> const Value* {
            auto it = t.find(k);
            return it == t.end() ? nullptr : &it->second;
        };
        auto wrongType = [&](const char* k) {
            return r.reject(std::string("room option ") + k + " has the wrong type");
        };
        auto boolean = [&](const char* k, bool& out) {
            if (auto* v = field(k)) v->is<bool>() ? void(out = v->get<bool>()) : void(wrongType(k));
        };
        auto integer = [&](const char* k, int64_t& out) {
            if (auto* v = field(k)) v->is<int32_t>() ? void(out = v->get<int32_t>()) : void(wrongType(k));
        };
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
        o.emptyRoomTtlMs = std::min<int64_t>(o.emptyRoomTtlMs, 300000);
        o.playerTtlMs = std::min<int64_t>(o.playerTtlMs, 300000);
        if (auto* v = field("LobbyKeys")) {
            auto* a = v->tryGet<ValueArray>();
            if (!a) return wrongType("LobbyKeys");
            if (!inRange(r, "lobby key count", int64_t(a->size()), 0, int64_t(config.maxLobbyKeys)))
                return false;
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

    // A join secret is opaque bytes of bounded size; the relay keeps only a digest of it.
    static constexpr size_t kMaxJoinSecretBytes = 64;
    bool readSecret(ParamReader& r, Bytes& digest) {
        const Value& v = r.any(Key::JoinSecret);
        if (v.isNull()) return true;
        if (!v.is<Bytes>() || v.get<Bytes>().empty() || v.get<Bytes>().size() > kMaxJoinSecretBytes)
            return r.reject("join secret must be 1.." + std::to_string(kMaxJoinSecretBytes) + " bytes");
        digest = net::RoomSecretDigest(v.get<Bytes>());
        return true;
    }

    static bool SecretAdmits(const Room& room, const Bytes& digest) {
        if (room.secretDigest.empty()) return true;
        return net::SecretsEqual(digest.data(), digest.size(), room.secretDigest.data(),
                                 room.secretDigest.size());
    }

    void onCreateRoom(Peer& p, ParamReader& r) {
        std::string name = r.string(Key::RoomName, "");
        const ValueTable& playerProps = r.table(Key::Properties);
        if (!inRange(r, "player property count", int64_t(playerProps.size()), 0,
                     int64_t(config.maxPropertyKeys)))
            return;
        RoomOptions options;
        ValueTable props;
        Bytes digest;
        if (!r.ok() || !nameOk(r, "room name", name) ||
            !readOptions(r, r.table(Key::Options), options, props) || !readSecret(r, digest))
            return;
        if (p.room) return refuse(p, Op::CreateRoom, ErrorCode::AlreadyInRoom);
        Lobby& l = *p.lobby;
        if (name.empty()) do
                name = "room-" + std::to_string(++roomSeq);
            while (l.rooms.count(name));
        if (l.rooms.count(name)) return refuse(p, Op::CreateRoom, ErrorCode::GameExists, name);
        if (l.rooms.size() >= config.maxRoomsPerLobby)
            return refuse(p, Op::CreateRoom, ErrorCode::ServerFull, "room count limit reached");
        // A new room starts with two tables (its own and its creator's); refused when they might not fit.
        if (roomBytes + 2 * config.maxPropertyTableBytes > config.maxServerBytes)
            return refuse(p, Op::CreateRoom, ErrorCode::ServerFull, "server memory budget reached");
        size_t propsBytes = MergedBytes({}, 0, props), playerBytes = MergedBytes({}, 0, playerProps);
        if (std::max(propsBytes, playerBytes) > config.maxPropertyTableBytes)
            return refuse(p, Op::CreateRoom, ErrorCode::BudgetExceeded, "property table budget reached");
        if (propsBytes + playerBytes > config.maxRoomBytes)
            return refuse(p, Op::CreateRoom, ErrorCode::BudgetExceeded, "room memory budget reached");
        auto room = std::make_unique<Room>();
        room->name = name;
        room->lobby = &l;
        room->options = std::move(options);
        room->props = std::move(props);
        account(*room, 0, propsBytes);
        room->propsBytes = propsBytes;
        room->secretDigest = std::move(digest);
        room->createdSeq = ++roomSeq;
        Room& ref = *room;
        l.rooms[name] = std::move(room);
        l.removedRooms.erase(name);
        logLimited(&p, LogKind::Create, LogLevel::Info, "room created: " + name + " by " + who(p));
        join(p, ref, playerProps, playerBytes);
    }

    ErrorCode canJoin(const Room& r) const {
        if (!r.options.isOpen) return ErrorCode::GameClosed;
        if (r.options.maxPlayers > 0 && r.actors.size() >= static_cast<size_t>(r.options.maxPlayers))
            return ErrorCode::GameFull;
        if (r.nextActor >= kMaxActorNumber) return ErrorCode::GameFull;
        return ErrorCode::Ok;
    }

    void onJoinRoom(Peer& p, ParamReader& r) {
        std::string name = r.string(Key::RoomName);
        const ValueTable& playerProps = r.table(Key::Properties);
        Bytes digest;
        if (!r.ok() || !nameOk(r, "room name", name) || !readSecret(r, digest)) return;
        if (!inRange(r, "player property count", int64_t(playerProps.size()), 0,
                     int64_t(config.maxPropertyKeys)))
            return;
        if (p.room) return refuse(p, Op::JoinRoom, ErrorCode::AlreadyInRoom);
        auto it = p.lobby->rooms.find(name);
        if (it == p.lobby->rooms.end()) return refuse(p, Op::JoinRoom, ErrorCode::GameNotFound, name);
        if (!SecretAdmits(*it->second, digest))
            return refuse(p, Op::JoinRoom, ErrorCode::WrongPassword, name);
        ErrorCode why = canJoin(*it->second);
        if (why != ErrorCode::Ok) return refuse(p, Op::JoinRoom, why, name);
        size_t bytes = 0;
        if (!joinerFits(p, Op::JoinRoom, *it->second, playerProps, bytes)) return;
        join(p, *it->second, playerProps, bytes);
    }

    // Expected values are matched against what the room lists in the lobby.
    bool matches(const Room& room, const ValueTable& expected) const {
        for (auto& [k, v] : expected) {
            auto& keys = room.options.lobbyKeys;
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) return false;
            auto it = room.props.find(k);
            if (it == room.props.end() ? !v.isNull() : !(it->second == v)) return false;
        }
        return true;
    }

    void onJoinRandom(Peer& p, ParamReader& r) {
        const ValueTable& expected = r.table(Key::Expected);
        int32_t maxPlayers = r.integer(Key::MaxPlayers, 0);
        const ValueTable& playerProps = r.table(Key::Properties);
        if (!r.ok()) return;
        if (!inRange(r, "player property count", int64_t(playerProps.size()), 0,
                     int64_t(config.maxPropertyKeys)))
            return;
        if (p.room) return refuse(p, Op::JoinRandom, ErrorCode::AlreadyInRoom);
        Room* best = nullptr;
        for (auto& [n, room] : p.lobby->rooms) {
            if (!room->options.isVisible || canJoin(*room) != ErrorCode::Ok || room->activeCount() == 0 ||
                !room->secretDigest.empty())
                continue;
            if (maxPlayers > 0 && room->options.maxPlayers != maxPlayers) continue;
            if (!matches(*room, expected)) continue;
            if (!best || room->createdSeq < best->createdSeq) best = room.get();  // oldest room fills first
        }
        if (!best) return refuse(p, Op::JoinRandom, ErrorCode::NoMatchFound);
        size_t bytes = 0;
        if (!joinerFits(p, Op::JoinRandom, *best, playerProps, bytes)) return;
        join(p, *best, playerProps, bytes);
    }

    ValueTable actorInfo(const Room& room, const Actor& a, bool withProperties = true) const {
        ValueTable t;
        t["ActorNr"] = Value(a.number);
        t["NickName"] = Value(a.nick);
        if (room.options.publishUserId) t["UserId"] = Value(a.userId);
        if (withProperties) t["Properties"] = Value(a.props);
        t["Inactive"] = Value(a.inactive);
        return t;
    }

    // The joiner's own table counts against the budgets like any later write to it.
    bool joinerFits(Peer& p, Op op, const Room& room, const ValueTable& playerProps, size_t& bytes) {
        bytes = MergedBytes({}, 0, playerProps);
        if (bytes > config.maxPropertyTableBytes) {
            refuse(p, op, ErrorCode::BudgetExceeded, "property table budget reached");
            return false;
        }
        return !overBudget(p, op, room, bytes);
    }

    void join(Peer& p, Room& room, const ValueTable& playerProps, size_t playerBytes) {
        if (p.inLobby) leaveLobby(p);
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
        room.emptySinceMs = -1;
        if (room.master == 0) room.master = a.number;
        logLimited(&p, LogKind::Join, LogLevel::Info,
                   who(p) + " joined room " + room.name + " as actor " + std::to_string(a.number));

        sendJoined(p, room, a.number);
        for (auto& e : room.cache) queue(p, Channel::Reliable, e.bytes);

        Message arrived(Op::ActorJoined);
        arrived.set(Key::Actor, Value(actorInfo(room, a)));
        broadcast(room, arrived, a.number);
        roomChanged(room);
    }

    // The joiner's view of the room: Joined, then as many RoomSnapshot pages as the client's limits
    // need (room properties first, then each actor, an actor's properties split over pages when
    // large); every page but the last says More.
    void sendJoined(Peer& p, const Room& room, int32_t actorNr) {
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
            if (bytes + b > maxBytes || propElements + e > maxElements || props.size() >= maxEntries)
                emit(true);
            props.emplace(k, v);
            bytes += b, propElements += e;
        }
        for (auto& [nr, other] : room.actors) {
            ValueTable head = actorInfo(room, other, false);
            size_t headBytes = EncodedSize(Value(head)) + 16, headElements = 2 + head.size();
            ValueTable* current = nullptr;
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
            open();
            for (auto& [k, v] : other.props) {
                size_t b = entrySize(k, v), e = 1 + CountElements(v);
                if (bytes + b > maxBytes || actorElements + e > maxElements ||
                    current->size() >= maxEntries) {
                    emit(true);
                    open();
                }
                current->emplace(k, v);
                bytes += b, actorElements += e;
            }
        }
        emit(false);
    }

    void onLeaveRoom(Peer& p, ParamReader& r) {
        bool inactive = r.boolean(Key::Inactive, false);
        if (!r.ok()) return;
        if (!p.room) return refuse(p, Op::LeaveRoom, ErrorCode::NotInRoom);
        leaveRoom(p, inactive);
        queue(p, Message(Op::Left));
    }

    void leaveRoom(Peer& p, bool inactive) {
        Room& room = *p.room;
        int32_t nr = p.actor;
        p.room = nullptr;
        p.actor = 0;
        logLimited(&p, LogKind::Leave, LogLevel::Info,
                   who(p) + " left room " + room.name + (inactive ? " (inactive)" : ""));
        removeActor(room, nr, inactive, &p);
    }

    void removeActor(Room& room, int32_t nr, bool inactive, Peer* cause = nullptr) {
        auto it = room.actors.find(nr);
        if (it == room.actors.end()) return;
        Actor& a = it->second;
        a.peer = nullptr;
        if (inactive && room.options.playerTtlMs > 0) {
            a.inactive = true;
            a.inactiveSinceMs = nowMs;
        } else {
            eraseActor(room, it);
            if (room.options.cleanupOnLeave) cleanUpAfter(room, nr);
        }
        Message left(Op::ActorLeft);
        left.set(Key::ActorNr, Value(nr)).set(Key::Inactive, Value(inactive && room.options.playerTtlMs > 0));
        broadcast(room, left);
        if (room.master == nr) pickMaster(room);
        if (room.activeCount() == 0 && room.emptySinceMs < 0) room.emptySinceMs = nowMs;
        roomChanged(room);
        if (room.actors.empty() && room.options.emptyRoomTtlMs == 0) removeRoom(room, cause);
    }

    // A leaver's objects, the calls buffered for them and everything it buffered go with it.
    void cleanUpAfter(Room& room, int32_t nr) {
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
        cacheErase(room, [&](const CacheEntry& e) {
            if (ids.count(e.viewId) && e.kind != CacheEntry::Kind::Event) return true;
            return e.sender == nr && !e.global && e.kind != CacheEntry::Kind::SceneDestroy &&
                   e.kind != CacheEntry::Kind::Object;
        });
        if (gone.empty()) return;
        Message m(Op::Destroyed);
        m.set(Key::ViewIds, Value(std::move(gone))).set(Key::Sender, Value(nr));
        broadcast(room, m);
    }

    void pickMaster(Room& room) {
        room.master = 0;
        for (auto& [n, a] : room.actors)
            if (!a.inactive) {
                room.master = n;
                break;
            }
        if (room.master == 0) return;
        log(LogLevel::Info, "room " + room.name + ": master is now actor " + std::to_string(room.master));
        Message m(Op::MasterChanged);
        m.set(Key::Master, Value(room.master));
        broadcast(room, m);
    }

    void removeRoom(Room& room, Peer* cause = nullptr) {
        Lobby& l = *room.lobby;
        logLimited(cause, LogKind::Leave, LogLevel::Info, "room closed: " + room.name);
        l.changedRooms.erase(room.name);
        l.removedRooms.insert(room.name);
        l.statsChanged = true;
        roomBytes -= room.bytes;
        l.rooms.erase(room.name);
    }

    // ---- in room ------------------------------------------------------------------------------

    Room* roomOf(Peer& p, Op op) {
        if (!p.room) refuse(p, op, ErrorCode::NotInRoom);
        return p.room;
    }

    static bool expectedHolds(const ValueTable& current, const ValueTable& expected) {
        for (auto& [k, v] : expected) {
            auto it = current.find(k);
            if (it == current.end() ? !v.isNull() : !(it->second == v)) return false;
        }
        return true;
    }

    void onSetProperties(Peer& p, ParamReader& r, const Message& m) {
        int32_t target = r.integer(Key::ActorNr, 0);
        const ValueTable& props = r.table(Key::Properties, true);
        const ValueTable& expected = r.table(Key::Expected);
        if (!r.ok()) return;
        Room* room = roomOf(p, m.op);
        if (!room) return;
        ValueTable* table = &room->props;
        size_t* tableBytes = &room->propsBytes;
        if (target != 0) {
            if (target != p.actor)
                return refuse(p, m.op, ErrorCode::NotAllowed, "player properties of another actor");
            table = &room->actors[target].props;
            tableBytes = &room->actors[target].propsBytes;
        }
        if (!expectedHolds(*table, expected)) return refuse(p, m.op, ErrorCode::ExpectedValueMismatch);
        size_t added = 0;
        for (auto& [k, v] : props) added += !v.isNull() && !table->count(k);
        if (table->size() + added > config.maxPropertyKeys)
            return refuse(p, m.op, ErrorCode::BudgetExceeded, "too many keys");
        if (!writeTable(p, m.op, *room, *table, *tableBytes, props)) return;
        bool listed = false;
        for (auto& [k, v] : props) {
            auto& keys = room->options.lobbyKeys;
            listed |= target == 0 && std::find(keys.begin(), keys.end(), k) != keys.end();
        }
        Message out(Op::PropertiesChanged);
        out.set(Key::ActorNr, Value(target))
            .set(Key::Properties, Value(props))
            .set(Key::Sender, Value(p.actor));
        broadcast(*room, out);
        if (listed) roomChanged(*room);
    }

    void onSetNickName(Peer& p, ParamReader& r) {
        std::string nick = r.string(Key::NickName);
        if (!r.ok() || !nameOk(r, "nick name", nick)) return;
        p.nick = nick;
        if (!p.room) return;
        p.room->actors[p.actor].nick = nick;
        Message out(Op::NickChanged);
        out.set(Key::ActorNr, Value(p.actor)).set(Key::NickName, Value(nick));
        broadcast(*p.room, out);
    }

    void onSetRoomFlags(Peer& p, ParamReader& r, const Message& m) {
        bool open = r.boolean(Key::IsOpen, p.room ? p.room->options.isOpen : true);
        bool visible = r.boolean(Key::IsVisible, p.room ? p.room->options.isVisible : true);
        int32_t maxPlayers = r.integer(Key::MaxPlayers, p.room ? p.room->options.maxPlayers : 0);
        if (!r.ok()) return;
        if (!inRange(r, "MaxPlayers", maxPlayers, 0, 1000)) return;
        Room* room = roomOf(p, m.op);
        if (!room) return;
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
        if (visible) room->lobby->removedRooms.erase(room->name);
        roomChanged(*room);
    }

    void onRaiseEvent(Peer& p, ParamReader& r) {
        int32_t code = r.integer(Key::Code);
        const Value& content = r.any(Key::Content);
        int32_t receivers = r.integer(Key::Receivers, int32_t(EventReceivers::Others));
        const ValueArray& targets = r.array(Key::Targets, false);
        int32_t cache = r.integer(Key::Cache, int32_t(EventCaching::DoNotCache));
        if (!r.ok()) return;
        if (!inRange(r, "event code", code, 0, 255) || !inRange(r, "event receivers", receivers, 0, 2) ||
            !inRange(r, "event caching", cache, 0, 3) ||
            !inRange(r, "event target count", int64_t(targets.size()), 0, 1000))
            return;
        Room* room = roomOf(p, Op::RaiseEvent);
        if (!room) return;
        auto caching = static_cast<EventCaching>(cache);
        if (caching == EventCaching::RemoveFromRoomCache) {
            cacheErase(*room, [&](const CacheEntry& e) {
                return e.kind == CacheEntry::Kind::Event && e.sender == p.actor && e.code == code;
            });
            return;
        }
        Message out(Op::Event);
        out.set(Key::Code, Value(code)).set(Key::Content, content).set(Key::Sender, Value(p.actor));
        auto bytes = EncodeMessage(out);
        if (r.ok() && !targets.empty()) {
            for (auto& t : targets) {
                int32_t nr = t.asInt(-1);
                auto it = room->actors.find(nr);
                if (it != room->actors.end() && it->second.peer)
                    queue(*it->second.peer, Channel::Reliable, bytes);
            }
            return;  // targeted events are never cached
        }
        if (caching != EventCaching::DoNotCache) {
            if (cacheFull(p, *room, Op::RaiseEvent, bytes.size())) return;
            cachePush(*room, {CacheEntry::Kind::Event, 0, p.actor, code,
                              caching == EventCaching::AddToRoomCacheGlobal, bytes});
        }
        deliver(*room, p.actor, static_cast<EventReceivers>(receivers), bytes);
    }

    void deliver(Room& room, int32_t sender, EventReceivers to, const std::vector<uint8_t>& bytes) {
        if (to == EventReceivers::MasterClient) {
            auto it = room.actors.find(room.master);
            if (it != room.actors.end() && it->second.peer) queue(*it->second.peer, Channel::Reliable, bytes);
            return;
        }
        broadcast(room, bytes, to == EventReceivers::Others ? sender : 0);
    }

    static bool inRoomRange(int32_t viewId) { return viewId > 0 && viewId < kViewsPerActor; }
    static int32_t rangeOwner(int32_t viewId) { return viewId / kViewsPerActor; }

    // A view the relay knows, or one of the scene's objects, which every peer has without instantiation.
    bool viewExists(const Room& room, int32_t viewId) const {
        return room.objects.count(viewId) || (viewId > 0 && viewId < kFirstRoomObjectViewId);
    }

    void onRpc(Peer& p, ParamReader& r) {
        int32_t viewId = r.integer(Key::ViewId);
        std::string method = r.string(Key::Method);
        const ValueArray& args = r.array(Key::Args, false);
        int32_t target = r.integer(Key::Target, int32_t(RpcTarget::All));
        int32_t actor = r.integer(Key::ActorNr, 0);
        if (!r.ok() || !nameOk(r, "method name", method, false) ||
            !inRange(r, "call target", target, 0, int32_t(RpcTarget::Player)))
            return;
        Room* room = roomOf(p, Op::Rpc);
        if (!room) return;
        if (!viewExists(*room, viewId)) {
            ++stats.dropped;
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
                auto it = room->actors.find(actor);
                if (it != room->actors.end() && it->second.peer)
                    queue(*it->second.peer, Channel::Reliable, bytes);
                break;
            }
        }
    }

    void onInstantiate(Peer& p, ParamReader& r) {
        int32_t viewId = r.integer(Key::ViewId);
        std::string tmpl = r.string(Key::Template);
        bool roomObject = r.boolean(Key::RoomObject, false);
        const Value& pos = r.any(Key::Position);
        const Value& rot = r.any(Key::Rotation);
        const ValueArray& data = r.array(Key::Data, false);
        if (!r.ok() || !nameOk(r, "template name", tmpl, false)) return;
        if (!pos.isNull() && !pos.is<Vec3Value>()) return (void)r.reject("position is not a 3-vector");
        if (!rot.isNull() && !rot.is<QuatValue>()) return (void)r.reject("rotation is not a quaternion");
        Room* room = roomOf(p, Op::Instantiate);
        if (!room) return;
        bool rangeOk = roomObject ? (viewId >= kFirstRoomObjectViewId && viewId < kViewsPerActor &&
                                     p.actor == room->master)
                                  : (rangeOwner(viewId) == p.actor && viewId % kViewsPerActor != 0);
        if (!rangeOk)
            return refuse(p, Op::Instantiate, ErrorCode::NotAllowed, "view id " + std::to_string(viewId));
        if (room->objects.count(viewId))
            return refuse(p, Op::Instantiate, ErrorCode::NotAllowed, "view id in use");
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
        if (cacheFull(p, *room, Op::Instantiate, bytes.size())) return;
        room->objects[viewId] = {owner, p.actor};
        cachePush(*room, {CacheEntry::Kind::Object, viewId, p.actor, 0, false, bytes});
        broadcast(*room, bytes);
    }

    void onDestroy(Peer& p, ParamReader& r) {
        int32_t viewId = r.integer(Key::ViewId);
        if (!r.ok()) return;
        Room* room = roomOf(p, Op::Destroy);
        if (!room) return;
        bool isMaster = p.actor == room->master;
        auto it = room->objects.find(viewId);
        bool scene = it == room->objects.end() && viewId > 0 && viewId < kFirstRoomObjectViewId;
        if (it == room->objects.end() && !scene) return;  // already gone
        int32_t owner = scene ? 0 : it->second.owner;
        if (owner != p.actor && !isMaster)
            return refuse(p, Op::Destroy, ErrorCode::NotAllowed,
                          "view " + std::to_string(viewId) + " is not yours");
        if (!scene) room->objects.erase(it);
        cacheErase(*room, [&](const CacheEntry& e) { return e.viewId == viewId; });
        Message out(Op::Destroyed);
        out.set(Key::ViewIds, Value(ValueArray{Value(viewId)})).set(Key::Sender, Value(p.actor));
        auto bytes = EncodeMessage(out);
        if (scene) cachePush(*room, {CacheEntry::Kind::SceneDestroy, viewId, p.actor, 0, true, bytes});
        broadcast(*room, bytes);
    }

    void onState(Peer& p, ParamReader& r, const Message& m) {
        int32_t viewId = r.integer(Key::ViewId);
        r.bytes(Key::Data);
        if (!r.ok()) return;
        Room* room = p.room;
        if (!room) return;  // state racing a leave is no fault
        auto it = room->objects.find(viewId);
        int32_t owner = -1;
        if (it != room->objects.end())
            owner = it->second.owner;
        else if (viewId > 0 && viewId < kFirstRoomObjectViewId)
            owner = 0;
        bool allowed = owner == p.actor || (owner == 0 && p.actor == room->master);
        if (!allowed) {
            ++stats.dropped;
            if (owner >= 0 && p.deniedStreams++ == 0)
                log(LogLevel::Warning,
                    who(p) + " streamed view " + std::to_string(viewId) + " it does not own");
            return;
        }
        Message out = m;
        out.set(Key::Sender, Value(p.actor));
        broadcast(*room, EncodeMessage(out), p.actor, Channel::Unreliable);
    }

    // ---- timers -------------------------------------------------------------------------------

    void tick() {
        std::vector<Peer*> late;
        for (auto& [id, p] : peers)
            if (!p->hello && nowMs - p->connectedAtMs > config.helloTimeoutMs) late.push_back(p.get());
        for (Peer* p : late) drop(*p, ErrorCode::Timeout, "no hello");
        for (auto& [key, l] : lobbies) {
            std::vector<Room*> expired;
            for (auto& [name, room] : l->rooms) {
                std::vector<int32_t> gone;
                for (auto& [nr, a] : room->actors)
                    if (a.inactive && nowMs - a.inactiveSinceMs >= room->options.playerTtlMs)
                        gone.push_back(nr);
                for (int32_t nr : gone) {
                    eraseActor(*room, room->actors.find(nr));
                    if (room->options.cleanupOnLeave) cleanUpAfter(*room, nr);
                    Message left(Op::ActorLeft);
                    left.set(Key::ActorNr, Value(nr)).set(Key::Inactive, Value(false));
                    broadcast(*room, left);
                }
                if (room->activeCount() == 0 && room->emptySinceMs >= 0 && room->actors.empty() &&
                    nowMs - room->emptySinceMs >= room->options.emptyRoomTtlMs)
                    expired.push_back(room.get());
            }
            for (Room* r : expired) removeRoom(*r);
            if (nowMs - l->lastUpdateMs >= config.lobbyUpdateIntervalMs) sendLobbyUpdates(*l);
        }
        // A lobby is one application version in one region; once nobody and nothing is left in it, it
        // would only hold memory.
        std::erase_if(lobbies,
                      [](const auto& kv) { return kv.second->peers == 0 && kv.second->rooms.empty(); });
    }

    void sendLobbyUpdates(Lobby& l) {
        if (l.changedRooms.empty() && l.removedRooms.empty() && !l.statsChanged) return;
        l.lastUpdateMs = nowMs;
        if (!l.members.empty()) {
            if (!l.changedRooms.empty() || !l.removedRooms.empty()) {
                std::vector<const Room*> rooms;
                for (auto& name : l.changedRooms) {
                    auto it = l.rooms.find(name);
                    if (it != l.rooms.end() && it->second->options.isVisible)
                        rooms.push_back(it->second.get());
                }
                for (auto& page : roomListPages(rooms, l.removedRooms, false))
                    for (Peer* p : l.members) queue(*p, Channel::Reliable, page);
            }
            if (l.statsChanged) {
                auto bytes = EncodeMessage(lobbyStats(l));
                for (Peer* p : l.members) queue(*p, Channel::Reliable, bytes);
            }
        }
        l.changedRooms.clear();
        l.removedRooms.clear();
        l.statsChanged = false;
    }

    void flush() {
        for (auto& [id, p] : peers) {
            sendFrame(*p, Channel::Reliable);
            sendFrame(*p, Channel::Unreliable);
        }
        dropSlowReaders();
        transport.flush();
    }
};

RoomServer::RoomServer(Transport& transport, RoomServerConfig config)
    : impl_(std::make_unique<Impl>(transport, std::move(config))) {}
RoomServer::~RoomServer() = default;

void RoomServer::receive(int64_t nowMs, int waitMs) {
    if (impl_->startMs < 0) impl_->startMs = nowMs;
    impl_->nowMs = nowMs;
    TransportEvent ev;
    while (impl_->transport.poll(ev, waitMs)) {
        impl_->onEvent(ev);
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

void RoomServer::update(int64_t nowMs, int waitMs) {
    receive(nowMs, waitMs);
    tick(nowMs);
    flush();
}

RoomServer::Stats RoomServer::stats() const {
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
