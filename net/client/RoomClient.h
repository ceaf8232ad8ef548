// RoomClient.h -- the room-networking client the game uses: connection, lobby, rooms, properties,
// networked objects, remote calls, events, state streams, time, ping, queue pause and offline mode.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "net/LocalRelay.h"
#include "net/Log.h"
#include "net/Message.h"
#include "net/Transport.h"
#include "net/client/RoomCallbacks.h"

namespace orva::net {

enum class ClientState {
    Disconnected,
    Connecting,
    ConnectedToMaster,
    JoiningLobby,
    InLobby,
    Joining,
    Joined,
    Leaving
};
const char* ClientStateName(ClientState s);

struct ClientConfig {
    std::string appVersion = "1";
    std::string region;
    std::string userId;  // empty: the relay assigns one
    std::string nickName;
    int pingIntervalMs = 1000;
    size_t maxQueuedMessages = 200000;  // while the queue is paused; beyond it the client disconnects
    std::function<double()> clockMs;    // local clock; default steady clock
    LocalRelayFactory offlineRelay;     // the in-process relay offline mode runs; none: no offline mode
    // How a redirect reaches another node of the region (host:port); none: redirects fail the join.
    std::function<std::unique_ptr<Transport>(const std::string& address)> connectTo;
    LogSink log;
};

// The current room as this client knows it.
struct RoomState {
    std::string name;
    ValueTable customProperties;
    std::map<int32_t, Player> players;  // by actor number, the room's player order
    int32_t masterActor = 0;
    int32_t localActor = 0;
    int32_t maxPlayers = 0;
    bool isOpen = true, isVisible = true;
    std::vector<std::string> lobbyKeys;
};

class RoomClient {
  public:
    explicit RoomClient(ClientConfig config = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // ---- connection: connect over a transport whose peer is the relay; the Hello goes out once it is up.
    bool connect(std::unique_ptr<Transport> transport);
    void disconnect();
    // Offline mode: the real relay runs in this process on the in-process network, with this one client
    // (ClientConfig::offlineRelay); connected on return. False when no relay is configured.
    bool setOfflineMode(bool on);
    bool offlineMode() const { return offline_; }

    // ---- the frame: read the transport, run queued messages through the callbacks, send what is pending.
    void service();
    void receive();
    void dispatchIncoming();
    void flush();
    // While paused, incoming messages wait in order (a scene load in between loses none).
    void setMessageQueueRunning(bool running) { queueRunning_ = running; }
    bool messageQueueRunning() const { return queueRunning_; }

    // ---- lobby and matchmaking; each returns false when the client is in the wrong state to ask.
    bool joinLobby();
    bool leaveLobby();
    bool createRoom(const std::string& name, const RoomOptions& options);
    bool joinRoom(const std::string& name, const Bytes& joinSecret = {});
    bool joinRandomRoom(const ValueTable& expectedProperties = {}, int32_t maxPlayers = 0);
    bool leaveRoom(bool becomeInactive = false);
    bool findFriends(const std::vector<std::string>& userIds);
    // Master only: the relay takes that player out of the room and keeps its user id out of it, whether or
    // not the player's client obeys a kick.
    bool removePlayer(int32_t actorNumber);

    // ---- properties: only the changed keys; a null value removes a key. With expected values the
    // relay refuses the write unless each expected key still holds that value (absent for null).
    bool setRoomProperties(const ValueTable& changed, const ValueTable& expected = {});
    bool setLocalPlayerProperties(const ValueTable& changed, const ValueTable& expected = {});
    bool setNickName(const std::string& nick);
    bool setRoomOpen(bool open);
    bool setRoomVisible(bool visible);
    bool setRoomMaxPlayers(int32_t maxPlayers);

    // ---- events, objects, calls, streams
    bool raiseEvent(int32_t code, const Value& content, const RaiseEventOptions& options = {});
    // A free view id of this player's range, or of the room's when roomObject (master only); 0 if none.
    int32_t allocateViewId(bool roomObject = false);
    // Announces an object created here under viewId from allocateViewId; the caller has already built it.
    bool instantiate(int32_t viewId, const std::string& templateName, Vec3Value position, QuatValue rotation,
                     const ValueArray& data = {}, bool roomObject = false);
    bool destroy(int32_t viewId);  // the caller destroys its copy; others hear onDestroy
    bool rpc(int32_t viewId, const std::string& method, const ValueArray& args, RpcTarget target,
             int32_t targetActor = 0);
    bool sendState(int32_t viewId, const Bytes& data);  // unreliable; owners only
    // One encoded voice frame to the room, or to the listed actors of it; false when not in a room or
    // when the frame is empty or larger than the relay passes on.
    bool sendVoice(const Bytes& frame, const std::vector<int32_t>& targets = {});
    bool isMine(int32_t viewId) const;
    int32_t ownerOf(int32_t viewId) const;  // 0 = the room, -1 = unknown view

    // ---- what the client knows
    ClientState state() const { return state_; }
    bool isConnected() const;  // accepted by the relay (or offline)
    bool inRoom() const { return state_ == ClientState::Joined; }
    bool inLobby() const { return state_ == ClientState::InLobby; }
    const RoomState* room() const { return inRoom() ? &room_ : nullptr; }
    const Player* localPlayer() const;
    const Player* player(int32_t actorNumber) const;
    const Player* masterClient() const;
    bool isMasterClient() const;
    std::vector<const Player*> players() const;  // in actor order
    const std::map<std::string, RoomInfo>& roomList() const { return roomList_; }
    const LobbyStatistics& lobbyStatistics() const { return lobbyStats_; }
    const std::string& userId() const { return userId_; }
    const std::string& nickName() const { return config_.nickName; }
    // The round trip to the relay, smoothed as TCP does (a weighted mean and its mean deviation), so
    // one slow or retransmitted ping does not decide a room's admission.
    int pingMs() const { return pingMs_; }
    int pingDeviationMs() const { return static_cast<int>(rttVarMs_ + 0.5); }
    double clockMs() const { return now(); }  // the client's local clock
    int64_t serverTimeMs() const;  // the relay's clock, estimated from ping round trips; never wraps
    // The round clock in seconds: the relay's clock modulo kServerClockPeriodMs, the same on every
    // client whenever it joined, and small enough that a float of it keeps millisecond-scale steps.
    // Subtract two readings with ServerClockElapsed, which is right across the wrap.
    static constexpr int64_t kServerClockPeriodMs = int64_t(1) << 28;  // 3.1 days
    double serverTime() const;
    static double ServerClockElapsed(double later, double earlier);
    ErrorCode lastError() const { return lastError_; }
    const std::string& lastErrorText() const { return lastErrorText_; }
    void setClock(std::function<double()> clockMs) { config_.clockMs = std::move(clockMs); }
    // Settings sent with the next connection's Hello.
    void setAppVersion(const std::string& v) { config_.appVersion = v; }
    void setRegion(const std::string& r) { config_.region = r; }
    void setAuthUserId(const std::string& id) { config_.userId = id; }
    const std::string& appVersion() const { return config_.appVersion; }
    const std::string& region() const { return config_.region; }

    struct TrafficStats {
        uint64_t framesIn = 0, framesOut = 0, messagesIn = 0, messagesOut = 0, bytesIn = 0, bytesOut = 0;
        uint64_t messagesUndecodable = 0;  // dropped with a warning; the connection stays
    };
    const TrafficStats& trafficStats() const { return traffic_; }

    // ---- callbacks: a target implements any of the interfaces; removal is safe inside a callback.
    template <class T>
    void addCallbackTarget(T* t) {
        if constexpr (std::is_base_of_v<ConnectionCallbacks, T>)
            add(connection_, static_cast<ConnectionCallbacks*>(t));
        if constexpr (std::is_base_of_v<LobbyCallbacks, T>) add(lobby_, static_cast<LobbyCallbacks*>(t));
        if constexpr (std::is_base_of_v<MatchmakingCallbacks, T>)
            add(matchmaking_, static_cast<MatchmakingCallbacks*>(t));
        if constexpr (std::is_base_of_v<InRoomCallbacks, T>) add(inRoom_, static_cast<InRoomCallbacks*>(t));
        if constexpr (std::is_base_of_v<EventCallbacks, T>) add(events_, static_cast<EventCallbacks*>(t));
        if constexpr (std::is_base_of_v<ObjectCallbacks, T>) add(objects_, static_cast<ObjectCallbacks*>(t));
    }
    template <class T>
    void removeCallbackTarget(T* t) {
        if constexpr (std::is_base_of_v<ConnectionCallbacks, T>)
            remove(connection_, static_cast<ConnectionCallbacks*>(t));
        if constexpr (std::is_base_of_v<LobbyCallbacks, T>) remove(lobby_, static_cast<LobbyCallbacks*>(t));
        if constexpr (std::is_base_of_v<MatchmakingCallbacks, T>)
            remove(matchmaking_, static_cast<MatchmakingCallbacks*>(t));
        if constexpr (std::is_base_of_v<InRoomCallbacks, T>)
            remove(inRoom_, static_cast<InRoomCallbacks*>(t));
        if constexpr (std::is_base_of_v<EventCallbacks, T>) remove(events_, static_cast<EventCallbacks*>(t));
        if constexpr (std::is_base_of_v<ObjectCallbacks, T>)
            remove(objects_, static_cast<ObjectCallbacks*>(t));
    }

  private:
    struct Incoming {
        Message message;
        bool disconnected = false;
    };
    struct LocalObject {
        int32_t owner = 0;
        std::string templateName;
    };

    template <class T>
    static void add(std::vector<T*>& list, T* t) {
        for (auto* x : list)
            if (x == t) return;
        list.push_back(t);
    }
    template <class T>
    static void remove(std::vector<T*>& list, T* t) {
        for (auto*& x : list)
            if (x == t) x = nullptr;  // compacted after the current dispatch
    }
    template <class T, class F>
    void each(std::vector<T*>& list, F&& f) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]) f(*list[i]);
    }
    void compactCallbacks();

    double now() const;
    void log(LogLevel level, const std::string& text) const;
    bool send(const Message& m, Channel ch = Channel::Reliable);
    void fail(ErrorCode code, const std::string& reason);
    void closeConnection();
    void apply(const Message& m);
    void applyJoined(const Message& m);
    void applySnapshot(const Message& m);
    void mergeActors(const ValueArray& actors);
    void finishJoin();
    void applyFailed(const Message& m);
    void applyRedirect(const Message& m);
    // The pending create or join failed: back to where it started, and the game hears it once.
    void failJoin(Op op, ErrorCode code, const std::string& reason);
    void applyRoomList(const Message& m);
    void applyActorLeft(const Message& m);
    void applyProperties(const Message& m);
    void applyObjectMessage(const Message& m);
    void resetRoom();
    static Player readPlayer(const ValueTable& t);
    bool welcomed() const;

    ClientConfig config_;
    std::unique_ptr<Transport> transport_;
    ClientState state_ = ClientState::Disconnected;
    bool offline_ = false;
    std::unique_ptr<LocalRelay> offlineRelay_;
    bool queueRunning_ = true;
    bool creating_ = false;         // the pending join is a create
    bool snapshotPending_ = false;  // a Joined said More: RoomSnapshot pages follow
    ClientState stateBeforeJoin_ = ClientState::ConnectedToMaster;
    // The create or join the game asked for, kept so a redirect can repeat it on another node.
    std::optional<Message> pendingJoin_;
    int32_t redirectHops_ = 0;
    bool redirecting_ = false;  // connected to the next node, its Welcome not yet here
    Message redirectRequest_;
    std::string redirectAddress_;
    double epochMs_ = 0;  // ping stamps count from here so they fit 32 bits
    std::deque<Incoming> incoming_;
    std::vector<uint8_t> out_[kChannelCount];
    std::vector<FrameSlice> slices_;
    MessageLimits limits_;

    std::string userId_;
    RoomState room_;
    std::map<int32_t, LocalObject> viewObjects_;
    std::map<std::string, RoomInfo> roomList_;
    LobbyStatistics lobbyStats_;
    ValueTable pendingPlayerProps_;  // set before joining; sent with the join

    TrafficStats traffic_;
    int64_t unwrapServerTime(int32_t wire) const;
    void samplePing(double rttMs);

    int pingMs_ = 0;
    double srttMs_ = -1, rttVarMs_ = 0;  // smoothed round trip and its deviation; -1 until the first
    int bestRttMs_ = -1;
    double serverOffsetMs_ = 0;  // server time minus local clock
    double lastPingAtMs_ = -1e18;
    ErrorCode lastError_ = ErrorCode::Ok;
    std::string lastErrorText_;

    std::vector<ConnectionCallbacks*> connection_;
    std::vector<LobbyCallbacks*> lobby_;
    std::vector<MatchmakingCallbacks*> matchmaking_;
    std::vector<InRoomCallbacks*> inRoom_;
    std::vector<EventCallbacks*> events_;
    std::vector<ObjectCallbacks*> objects_;
};

}  // namespace orva::net
