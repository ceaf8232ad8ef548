// RoomServerImpl.h -- the relay's inner state and operations, shared by the files RoomServer is split into.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "net/RoomSecret.h"
#include "services/room/RoomServer.h"

namespace orva::room {

using namespace orva::net;

namespace detail {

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
    std::set<std::string> removedUsers;  // user ids the master removed: never let back in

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
    // Other nodes' rooms of this lobby as last listed to its members, and their counts.
    std::map<std::string, DirectoryRoom> remoteRooms;
    DirectoryLobbyStats remoteStats;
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
    std::vector<uint8_t> out[net::kChannelCount];
    size_t outMessages[net::kChannelCount] = {};
    double voiceTokens = 0;  // voice frames it may still send; refilled with the message tokens
    uint64_t deniedStreams = 0;
    bool awaitingDirectory = false;  // a create or join waits on the directory
    bool awaitingFriends = false;    // a friend look-up does; it never holds up a join
    LogBudget logBudgets[static_cast<int>(LogKind::Count_)];
};

// The connected peers of the listed actor numbers in the room, each once however often it is
// listed, so that a list cannot multiply what one message makes the relay send.
std::vector<Peer*> TargetPeers(Room& room, const ValueArray& actorNumbers);

inline ValueArray ToArray(const std::vector<std::string>& v) {
    ValueArray a;
    for (auto& s : v) a.emplace_back(s);
    return a;
}

inline size_t EntryBytes(const std::string& key, const Value& v) {
    return key.size() + EncodedSize(v);
}

// What a table's budget counts after `changed` is merged into it (a null removes its key).
inline size_t MergedBytes(const ValueTable& table, size_t current, const ValueTable& changed) {
    for (auto& [k, v] : changed) {
        auto it = table.find(k);
        if (it != table.end()) current -= EntryBytes(k, it->second);
        if (!v.isNull()) current += EntryBytes(k, v);
    }
    return current;
}

}  // namespace detail

using namespace detail;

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
    std::vector<FrameSlice> slices, frameSlices;  // reused per frame
    std::vector<uint8_t> scratch;
    // Peers that have not said Hello yet, in the order they connected: the only ones the hello
    // time-out needs to look at.
    std::deque<std::pair<PeerId, int64_t>> awaitingHello;
    // The earliest time an inactive player or an empty room can expire; rooms are only walked then.
    int64_t timersDueMs = INT64_MAX;
    void timerAt(int64_t since, int64_t ttl) {
        timersDueMs = std::min(timersDueMs, ttl > INT64_MAX - since ? INT64_MAX : since + ttl);
    }
    uint64_t snapshotVersion = 0;  // of the directory snapshot the lobbies show
    // What a room with no player limit counts as when it is placed on another node.
    static constexpr uint32_t kUnlimitedRoomWeight = 16;
    // This node's player count as publishLocal saw it, and the rooms it placed on other nodes, each
    // for as long as a node's figures in the directory may be that old.
    std::deque<std::pair<int64_t, uint32_t>> loadSamples;  // time, players
    struct Placement {
        int64_t atMs;
        std::string nodeId;
        uint32_t players;
    };
    std::deque<Placement> placements;
    uint32_t loadAt(int64_t atMs) const;
    uint64_t placedOnSince(const std::string& nodeId, int64_t atMs) const;
    int64_t lastPublishMs = INT64_MIN / 2;

    Impl(Transport& t, RoomServerConfig c)
        : transport(t), config(std::move(c)), inbound(RelayInboundLimits(config.clientLimits)) {
        config.maxPropertyKeys = std::min(config.maxPropertyKeys, config.clientLimits.values.maxElements);
        // A joiner is sent the whole room at once; that alone must not count as falling behind.
        config.maxPeerBacklogBytes = std::max(config.maxPeerBacklogBytes, 2 * config.maxRoomBytes);
    }

    // Names in log lines come from peers; control characters could forge lines, so they are masked.
    void log(LogLevel level, std::string text);
    // A line of `kind` on behalf of `p` (or of the relay itself, for rooms closing on a timer).
    void logLimited(Peer* p, LogKind kind, LogLevel level, const std::string& text);
    // What a peer's budgets held back when it goes, so the count is never lost.
    void logSuppressedOf(const Peer& p);

    // The relay's clock runs in 64 bits; the wire carries its low 32, which clients unwrap.
    int64_t clockMs() const { return nowMs - startMs + config.clockStartMs; }
    int32_t serverTime() const { return static_cast<int32_t>(static_cast<uint32_t>(clockMs())); }
    static std::string who(const Peer& p);

    // ---- sending ------------------------------------------------------------------------------

    // A frame closes at the byte cap or at the client's message cap, whichever comes first.
    void queue(Peer& p, Channel ch, const std::vector<uint8_t>& msg);
    void queue(Peer& p, const Message& m, Channel ch = Channel::Reliable) { queue(p, ch, EncodeMessage(m)); }

    void sendFrame(Peer& p, Channel ch);

    void refuse(Peer& p, Op failed, ErrorCode code, const std::string& detail = {});

    // Tells the peer why, sends what it had pending, and forgets it; its room carries on without it.
    void drop(Peer& p, ErrorCode code, const std::string& reason);

    void forget(Peer& p);

    template <class F>
    void forMembers(Room& r, F&& f) {
        for (auto& [nr, a] : r.actors)
            if (a.peer) f(a);
    }
    void broadcast(Room& r, const std::vector<uint8_t>& bytes, int32_t except = 0,
                   Channel ch = Channel::Reliable);
    void broadcast(Room& r, const Message& m, int32_t except = 0) { broadcast(r, EncodeMessage(m), except); }

    // ---- budgets ------------------------------------------------------------------------------

    void account(Room& room, size_t before, size_t after);

    // Refuses (and answers) growth that would take the room or the server past its byte budget.
    bool overBudget(Peer& p, Op op, const Room& room, size_t growth);

    // Merges `changed` into one of the room's tables when it stays within the table's, the room's and
    // the server's budgets; false (answered) when it would not.
    bool writeTable(Peer& p, Op op, Room& room, ValueTable& table, size_t& tableBytes,
                    const ValueTable& changed);

    bool cacheFull(Peer& p, Room& room, Op op, size_t entryBytes);

    void cachePush(Room& room, CacheEntry entry);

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

    void eraseActor(Room& room, std::map<int32_t, Actor>::iterator it);

    // A peer that reads slower than its room talks is dropped before its backlog outgrows the budget.
    void dropSlowReaders();

    // ---- receiving ----------------------------------------------------------------------------

    void onEvent(TransportEvent& ev);

    bool spend(Peer& p, double messages, double bytes);

    void onFrame(Peer& p, Channel ch, const std::vector<uint8_t>& data);

    // False only for a malformed message; refusals are answered and return true.
    bool handle(Peer& p, Channel ch, const Message& m, std::string& error);

    bool nameOk(ParamReader& r, const char* what, const std::string& s, bool allowEmpty = true);
    static bool inRange(ParamReader& r, const char* what, int64_t v, int64_t lo, int64_t hi);

    // ---- connection ---------------------------------------------------------------------------

    void onHello(Peer& p, ParamReader& r);

    void onPing(Peer& p, ParamReader& r, Channel ch);

    // ---- lobby --------------------------------------------------------------------------------

    // Listed values are bounded per room, so a page of the room list holds many rooms; a value past
    // the bound is left out of the listing, not the room.
    ValueTable roomInfo(const Room& room) const;

    Message lobbyStats(const Lobby& l) const;

    void onJoinLobby(Peer& p);

    // The room list in as many messages as the client's limits need; only the first of a full list
    // says Full, so the client clears its list once and then adds page by page.
    std::vector<std::vector<uint8_t>> roomListPages(const std::vector<ValueTable>& rooms,
                                                    const std::set<std::string>& removed, bool full) const;
    // This node's visible rooms of the lobby and the other nodes' it does not shadow.
    std::vector<ValueTable> listedRooms(const Lobby& l) const;

    void onLeaveLobby(Peer& p);

    void leaveLobby(Peer& p);

    void onFindFriends(Peer& p, ParamReader& r);

    void roomChanged(Room& r);

    // ---- matchmaking --------------------------------------------------------------------------

    bool readOptions(ParamReader& r, const ValueTable& t, RoomOptions& o, ValueTable& props);

    // A join secret is opaque bytes of bounded size; the relay keeps only a digest of it.
    static constexpr size_t kMaxJoinSecretBytes = 64;
    static constexpr size_t kMaxRemovedUsers = 256;  // per room
    bool readSecret(ParamReader& r, Bytes& digest);

    static bool SecretAdmits(const Room& room, const Bytes& digest);

    // claimed: the directory has given this node the name already.
    void onCreateRoom(Peer& p, ParamReader& r, const Message& m, bool claimed = false);

    ErrorCode canJoin(const Room& r) const;

    void onJoinRoom(Peer& p, ParamReader& r);

    // Expected values are matched against what the room lists in the lobby.
    bool matches(const Room& room, const ValueTable& expected) const;

    void onJoinRandom(Peer& p, ParamReader& r);

    ValueTable actorInfo(const Room& room, const Actor& a, bool withProperties = true) const;

    // The joiner's own table counts against the budgets like any later write to it.
    bool joinerFits(Peer& p, Op op, const Room& room, const ValueTable& playerProps, size_t& bytes);

    void join(Peer& p, Room& room, const ValueTable& playerProps, size_t playerBytes);

    // The joiner's view of the room: Joined, then as many RoomSnapshot pages as the client's limits
    // need (room properties first, then each actor, an actor's properties split over pages when
    // large); every page but the last says More.
    void sendJoined(Peer& p, const Room& room, int32_t actorNr);

    void onLeaveRoom(Peer& p, ParamReader& r);
    void onRemoveActor(Peer& p, ParamReader& r);

    void leaveRoom(Peer& p, bool inactive);

    void removeActor(Room& room, int32_t nr, bool inactive, Peer* cause = nullptr);

    // A leaver's objects, the calls buffered for them and everything it buffered go with it.
    void cleanUpAfter(Room& room, int32_t nr);

    void pickMaster(Room& room);

    void removeRoom(Room& room, Peer* cause = nullptr);

    // ---- in room ------------------------------------------------------------------------------

    Room* roomOf(Peer& p, Op op);

    static bool expectedHolds(const ValueTable& current, const ValueTable& expected);

    void onSetProperties(Peer& p, ParamReader& r, const Message& m);

    void onSetNickName(Peer& p, ParamReader& r);

    void onSetRoomFlags(Peer& p, ParamReader& r, const Message& m);

    void onRaiseEvent(Peer& p, ParamReader& r);

    void deliver(Room& room, int32_t sender, EventReceivers to, const std::vector<uint8_t>& bytes);

    static bool inRoomRange(int32_t viewId) { return viewId > 0 && viewId < kViewsPerActor; }
    static int32_t rangeOwner(int32_t viewId) { return viewId / kViewsPerActor; }

    // A view the relay knows, or one of the scene's objects, which every peer has without instantiation.
    bool viewExists(const Room& room, int32_t viewId) const;

    void onRpc(Peer& p, ParamReader& r);

    void onInstantiate(Peer& p, ParamReader& r);

    void onDestroy(Peer& p, ParamReader& r);

    void onState(Peer& p, ParamReader& r, const Message& m);
    void onVoice(Peer& p, ParamReader& r);

    // ---- timers -------------------------------------------------------------------------------

    void tick();

    void sendLobbyUpdates(Lobby& l);

    void flush();

    // ---- the directory (RoomServerDirectory.cpp) -----------------------------------------------

    bool directed() const { return config.directory != nullptr; }
    const std::string& nodeId() const { return config.directory->node().id; }
    void syncDirectory();
    void publishLocal();
    // Brings the lobby's copy of the other nodes' rooms up to the snapshot; announce queues the changes
    // for its members.
    void refreshRemote(Lobby& l, const DirectorySnapshot& s);
    void redirect(Peer& p, const DirectoryNode& node, Op op, const std::string& roomName);
    // The least-loaded node of the region for a room of roomPlayers when it is clearly lighter than
    // this one.
    std::optional<DirectoryNode> placeElsewhere(uint32_t roomPlayers);
    void claimThenCreate(Peer& p, const Message& m, const std::string& name);
    void locateThenRedirect(Peer& p, Op op, const std::string& name, int32_t hops);
    // A room another node lists that a random join may go to; null when none.
    const DirectoryRoom* remoteMatch(const Lobby& l, const ValueTable& expected, int32_t maxPlayers) const;
    void findFriendsElsewhere(Peer& p, ValueArray found, std::vector<std::string> missing);
    void releaseClaim(const std::string& lobby, const std::string& name);
};

}  // namespace orva::room
