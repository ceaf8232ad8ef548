#include "net/client/RoomClient.h"

#include <chrono>
#include <cmath>

#include "net/RoomSchema.h"

namespace orva::net {

namespace {

constexpr size_t kOutReliableFrameBytes = 16 * 1024;
constexpr size_t kOutUnreliableFrameBytes = 1100;
constexpr size_t kMaxStateBytes = 1024;

double SteadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

ValueArray ToArray(const std::vector<std::string>& v) {
    ValueArray a;
    for (auto& s : v) a.emplace_back(s);
    return a;
}

void Merge(ValueTable& into, const ValueTable& changed) {
    for (auto& [k, v] : changed) v.isNull() ? void(into.erase(k)) : void(into[k] = v);
}

template <class T>
T Field(const ValueTable& t, const char* key, T fallback) {
    auto it = t.find(key);
    if (it == t.end()) return fallback;
    auto* v = it->second.tryGet<T>();
    return v ? *v : fallback;
}

const ValueTable& TableField(const ValueTable& t, const char* key) {
    static const ValueTable empty;
    auto it = t.find(key);
    auto* v = it == t.end() ? nullptr : it->second.tryGet<ValueTable>();
    return v ? *v : empty;
}

}  // namespace

const char* ClientStateName(ClientState s) {
    switch (s) {
        case ClientState::Disconnected:
            return "Disconnected";
        case ClientState::Connecting:
            return "Connecting";
        case ClientState::ConnectedToMaster:
            return "ConnectedToMaster";
        case ClientState::JoiningLobby:
            return "JoiningLobby";
        case ClientState::InLobby:
            return "InLobby";
        case ClientState::Joining:
            return "Joining";
        case ClientState::Joined:
            return "Joined";
        case ClientState::Leaving:
            return "Leaving";
    }
    return "?";
}

RoomClient::RoomClient(ClientConfig config) : config_(std::move(config)) {
    epochMs_ = now();
}
RoomClient::~RoomClient() {
    if (transport_) {
        transport_->disconnect(kServerPeer);
        transport_->flush();
    }
}

double RoomClient::now() const {
    return config_.clockMs ? config_.clockMs() : SteadyMs();
}

void RoomClient::log(LogLevel level, const std::string& text) const {
    if (config_.log) config_.log(level, text);
}

bool RoomClient::isConnected() const {
    return state_ != ClientState::Disconnected && state_ != ClientState::Connecting;
}

// ---- connection ---------------------------------------------------------------------------------

bool RoomClient::connect(std::unique_ptr<Transport> transport) {
    if (state_ != ClientState::Disconnected || offline_ || !transport) return false;
    transport_ = std::move(transport);
    state_ = ClientState::Connecting;
    lastError_ = ErrorCode::Ok;
    lastErrorText_.clear();
    bestRttMs_ = -1;
    srttMs_ = -1, rttVarMs_ = 0, pingMs_ = 0;
    return true;
}

void RoomClient::disconnect() {
    if (offline_) {
        offline_ = false;
        closeConnection();
        offlineRelay_.reset();
        incoming_.clear();
        resetRoom();
        state_ = ClientState::Disconnected;
        return;
    }
    if (!transport_) return;
    flush();
    closeConnection();
    lastError_ = ErrorCode::Ok;  // Ok tells callbacks the client asked for it
    lastErrorText_ = "disconnected by the client";
    incoming_.push_back({Message(Op::Bye), true});
}

void RoomClient::closeConnection() {
    if (!transport_) return;
    transport_->disconnect(kServerPeer);
    transport_->flush();
    transport_.reset();
    out_[0].clear();
    out_[1].clear();
}

void RoomClient::fail(ErrorCode code, const std::string& reason) {
    log(LogLevel::Error, "room client: " + reason);
    lastError_ = code;
    lastErrorText_ = reason;
    closeConnection();
    incoming_.push_back({Message(Op::Bye), true});
}

bool RoomClient::setOfflineMode(bool on) {
    if (on == offline_) return true;
    if (on) {
        if (state_ != ClientState::Disconnected) return false;
        if (!config_.offlineRelay) {
            log(LogLevel::Error,
                "room client: offline mode needs an in-process relay and none is configured");
            return false;
        }
        offlineRelay_ = config_.offlineRelay();
        if (!connect(offlineRelay_->connect())) return offlineRelay_.reset(), false;
        offline_ = true;
        // The relay is in this process: Hello and Welcome are exchanged now, so the client is
        // connected on return as a client with no relay at all would be.
        for (int i = 0; i < 8 && !welcomed(); ++i) {
            offlineRelay_->service(now());
            receive();
            flush();
        }
        if (welcomed()) state_ = ClientState::ConnectedToMaster;
        return true;
    }
    disconnect();
    return true;
}

// ---- the frame ----------------------------------------------------------------------------------

void RoomClient::service() {
    receive();
    dispatchIncoming();
    flush();
    if (offlineRelay_) {  // the in-process relay answers within the same frame
        offlineRelay_->service(now());
        receive();
        dispatchIncoming();
    }
}

bool RoomClient::welcomed() const {
    for (auto& in : incoming_)
        if (in.message.op == Op::Welcome) return true;
    return false;
}

void RoomClient::receive() {
    TransportEvent ev;
    while (transport_ && transport_->poll(ev, 0)) {
        switch (ev.kind) {
            case TransportEvent::Kind::Connected: {
                Message hello(Op::Hello);
                hello.set(Key::ProtocolVersion, Value(kProtocolVersion))
                    .set(Key::AppVersion, Value(config_.appVersion))
                    .set(Key::Region, Value(config_.region))
                    .set(Key::UserId, Value(config_.userId))
                    .set(Key::NickName, Value(config_.nickName));
                send(hello);
                flush();
                break;
            }
            case TransportEvent::Kind::Disconnected:
                if (lastError_ == ErrorCode::Ok)
                    lastError_ = ErrorCode::Timeout, lastErrorText_ = "connection lost";
                log(LogLevel::Warning, "room client: disconnected: " + lastErrorText_);
                transport_.reset();
                incoming_.push_back({Message(Op::Bye), true});
                return;
            case TransportEvent::Kind::Received: {
                ++traffic_.framesIn;
                traffic_.bytesIn += ev.data.size();
                std::string error;
                if (!SplitFrame(ev.data.data(), ev.data.size(), slices_, &error, limits_))
                    return fail(ErrorCode::ProtocolError, "bad frame from relay: " + error);
                // One message we cannot read costs only that message; the frame still tells where the
                // next one starts.
                for (auto& s : slices_) {
                    Incoming in;
                    error.clear();
                    if (!DecodeMessage(s.data, s.size, in.message, &error, limits_) ||
                        !CheckMessage(in.message, Side::Relay, &error)) {
                        ++traffic_.messagesUndecodable;
                        log(LogLevel::Warning, "room client: dropped a message from the relay: " + error);
                        continue;
                    }
                    incoming_.push_back(std::move(in));
                    ++traffic_.messagesIn;
                }
                if (incoming_.size() > config_.maxQueuedMessages)
                    return fail(ErrorCode::ProtocolError, "incoming queue overflow");
                break;
            }
        }
    }
}

void RoomClient::dispatchIncoming() {
    while (queueRunning_ && !incoming_.empty()) {
        Incoming in = std::move(incoming_.front());
        incoming_.pop_front();
        if (in.disconnected) {
            if (offline_) continue;
            resetRoom();
            state_ = ClientState::Disconnected;
            each(connection_, [&](ConnectionCallbacks& c) { c.onDisconnected(lastError_, lastErrorText_); });
            continue;
        }
        apply(in.message);
    }
    compactCallbacks();
}

void RoomClient::flush() {
    if (!transport_) return;
    if (isConnected() && config_.pingIntervalMs > 0 && now() - lastPingAtMs_ >= config_.pingIntervalMs) {
        lastPingAtMs_ = now();
        Message ping(Op::Ping);
        ping.set(Key::ClientTime, Value(static_cast<int32_t>(now() - epochMs_)));
        send(ping);
    }
    for (size_t ch = 0; ch < kChannelCount; ++ch) {
        if (out_[ch].empty()) continue;
        ++traffic_.framesOut;
        traffic_.bytesOut += out_[ch].size();
        transport_->send(kServerPeer, static_cast<Channel>(ch), out_[ch].data(), out_[ch].size());
        out_[ch].clear();
    }
    transport_->flush();
}

bool RoomClient::send(const Message& m, Channel ch) {
    if (!transport_) return false;
    auto bytes = EncodeMessage(m);
    if (bytes.size() > RelayInboundLimits(limits_).maxMessageBytes) {
        log(LogLevel::Error, std::string("room client: ") + OpName(m.op) + " of " +
                                 std::to_string(bytes.size()) +
                                 " bytes not sent: larger than the relay accepts");
        return false;
    }
    auto& out = out_[static_cast<int>(ch)];
    size_t limit = ch == Channel::Reliable ? kOutReliableFrameBytes : kOutUnreliableFrameBytes;
    ++traffic_.messagesOut;
    if (!out.empty() && out.size() + bytes.size() + 5 > limit) {
        ++traffic_.framesOut;
        traffic_.bytesOut += out.size();
        transport_->send(kServerPeer, ch, out.data(), out.size());
        out.clear();
    }
    AppendToFrame(out, bytes.data(), bytes.size());
    return true;
}

void RoomClient::compactCallbacks() {
    auto compact = [](auto& list) { std::erase(list, nullptr); };
    compact(connection_), compact(lobby_), compact(matchmaking_);
    compact(inRoom_), compact(events_), compact(objects_);
}

// ---- applying what the relay said ---------------------------------------------------------------

void RoomClient::apply(const Message& m) {
    ParamReader r(m);
    switch (m.op) {
        case Op::Welcome:
            state_ = ClientState::ConnectedToMaster;
            userId_ = r.string(Key::UserId, config_.userId);
            // The first reading has no estimate to unwrap against: its 32 bits are taken as they are.
            serverOffsetMs_ =
                static_cast<double>(static_cast<uint32_t>(r.integer(Key::ServerTime, 0))) - now();
            lastPingAtMs_ = -1e18;
            log(LogLevel::Info, "room client: connected as " + userId_);
            each(connection_, [](ConnectionCallbacks& c) { c.onConnected(); });
            return;
        case Op::Bye:
            lastError_ = static_cast<ErrorCode>(r.integer(Key::Code, int32_t(ErrorCode::ProtocolError)));
            lastErrorText_ = r.string(Key::Reason, ErrorText(lastError_));
            log(LogLevel::Warning, "room client: relay closed the connection: " + lastErrorText_);
            return;
        case Op::Pong: {
            double rtt = now() - epochMs_ - r.integer(Key::ClientTime, 0);
            if (rtt < 0) return;
            samplePing(rtt);
            // The fastest round trip gives the tightest estimate of the relay's clock.
            int rttMs = static_cast<int>(rtt + 0.5);
            if (bestRttMs_ < 0 || rttMs <= bestRttMs_ + 5) {
                bestRttMs_ = bestRttMs_ < 0 ? rttMs : std::min(bestRttMs_, rttMs);
                serverOffsetMs_ =
                    static_cast<double>(unwrapServerTime(r.integer(Key::ServerTime, 0))) + rtt / 2 - now();
            }
            return;
        }
        case Op::LobbyJoined:
            state_ = ClientState::InLobby;
            each(lobby_, [](LobbyCallbacks& c) { c.onJoinedLobby(); });
            return;
        case Op::LobbyLeft:
            if (state_ == ClientState::InLobby) state_ = ClientState::ConnectedToMaster;
            each(lobby_, [](LobbyCallbacks& c) { c.onLeftLobby(); });
            return;
        case Op::RoomList:
            return applyRoomList(m);
        case Op::LobbyStats:
            lobbyStats_ = {r.integer(Key::Rooms, 0), r.integer(Key::Players, 0),
                           r.integer(Key::PlayersInRooms, 0), r.integer(Key::PlayersInLobby, 0)};
            each(lobby_, [&](LobbyCallbacks& c) { c.onLobbyStatisticsUpdate(lobbyStats_); });
            return;
        case Op::FriendsResult: {
            std::vector<FriendInfo> friends;
            for (auto& f : r.array(Key::Friends, false))
                if (auto* t = f.tryGet<ValueTable>())
                    friends.push_back({Field<std::string>(*t, "UserId", ""), Field<bool>(*t, "Online", false),
                                       Field<std::string>(*t, "RoomName", "")});
            each(matchmaking_, [&](MatchmakingCallbacks& c) { c.onFriendListUpdate(friends); });
            return;
        }
        case Op::Joined:
            return applyJoined(m);
        case Op::RoomSnapshot:
            return applySnapshot(m);
        case Op::Left:
            resetRoom();
            state_ = ClientState::ConnectedToMaster;
            each(matchmaking_, [](MatchmakingCallbacks& c) { c.onLeftRoom(); });
            return;
        case Op::OperationFailed:
            return applyFailed(m);
        default:
            break;
    }
    if (state_ != ClientState::Joined) return;  // traffic of a room being left
    switch (m.op) {
        case Op::ActorJoined: {
            Player p = readPlayer(r.table(Key::Actor));
            if (p.actorNumber <= 0) return;
            p.isMasterClient = p.actorNumber == room_.masterActor;
            Player& stored = room_.players[p.actorNumber] = p;
            each(inRoom_, [&](InRoomCallbacks& c) { c.onPlayerEnteredRoom(stored); });
            return;
        }
        case Op::ActorLeft:
            return applyActorLeft(m);
        case Op::MasterChanged: {
            room_.masterActor = r.integer(Key::Master, 0);
            for (auto& [nr, p] : room_.players) p.isMasterClient = nr == room_.masterActor;
            auto it = room_.players.find(room_.masterActor);
            if (it == room_.players.end()) return;
            Player master = it->second;
            each(inRoom_, [&](InRoomCallbacks& c) { c.onMasterClientSwitched(master); });
            return;
        }
        case Op::PropertiesChanged:
            return applyProperties(m);
        case Op::NickChanged: {
            auto it = room_.players.find(r.integer(Key::ActorNr, 0));
            if (it != room_.players.end()) it->second.nickName = r.string(Key::NickName, it->second.nickName);
            return;
        }
        case Op::RoomFlagsChanged:
            room_.isOpen = r.boolean(Key::IsOpen, room_.isOpen);
            room_.isVisible = r.boolean(Key::IsVisible, room_.isVisible);
            room_.maxPlayers = r.integer(Key::MaxPlayers, room_.maxPlayers);
            return;
        case Op::Event: {
            int32_t code = r.integer(Key::Code, 0), sender = r.integer(Key::Sender, 0);
            const Value& content = r.any(Key::Content);
            each(events_, [&](EventCallbacks& c) { c.onEvent(code, content, sender); });
            return;
        }
        default:
            return applyObjectMessage(m);
    }
}

Player RoomClient::readPlayer(const ValueTable& t) {
    Player p;
    p.actorNumber = Field<int32_t>(t, "ActorNr", 0);
    p.nickName = Field<std::string>(t, "NickName", "");
    p.userId = Field<std::string>(t, "UserId", "");
    p.customProperties = TableField(t, "Properties");
    p.isInactive = Field<bool>(t, "Inactive", false);
    return p;
}

void RoomClient::applyJoined(const Message& m) {
    ParamReader r(m);
    resetRoom();
    room_.name = r.string(Key::RoomName, "");
    room_.localActor = r.integer(Key::ActorNr, 0);
    room_.masterActor = r.integer(Key::Master, 0);
    room_.customProperties = r.table(Key::Properties);
    const ValueTable& o = r.table(Key::Options);
    room_.maxPlayers = Field<int32_t>(o, "MaxPlayers", 0);
    room_.isOpen = Field<bool>(o, "IsOpen", true);
    room_.isVisible = Field<bool>(o, "IsVisible", true);
    auto it = o.find("LobbyKeys");
    if (it != o.end())
        if (auto* keys = it->second.tryGet<ValueArray>())
            for (auto& k : *keys) room_.lobbyKeys.push_back(k.asString());
    mergeActors(r.array(Key::Actors, false));
    snapshotPending_ = r.boolean(Key::More, false);
    if (!snapshotPending_) finishJoin();
}

// An actor may span pages: its record comes again with more of its properties.
void RoomClient::mergeActors(const ValueArray& actors) {
    for (auto& a : actors) {
        auto* t = a.tryGet<ValueTable>();
        if (!t) continue;
        Player p = readPlayer(*t);
        if (p.actorNumber <= 0) continue;
        p.isLocal = p.actorNumber == room_.localActor;
        p.isMasterClient = p.actorNumber == room_.masterActor;
        auto [it, fresh] = room_.players.try_emplace(p.actorNumber, p);
        if (!fresh) Merge(it->second.customProperties, p.customProperties);
    }
}

void RoomClient::applySnapshot(const Message& m) {
    if (!snapshotPending_) {
        log(LogLevel::Warning, "room client: room snapshot page outside a join ignored");
        return;
    }
    ParamReader r(m);
    Merge(room_.customProperties, r.table(Key::Properties));
    mergeActors(r.array(Key::Actors, false));
    snapshotPending_ = r.boolean(Key::More, false);
    if (!snapshotPending_) finishJoin();
}

void RoomClient::finishJoin() {
    pendingPlayerProps_.clear();
    state_ = ClientState::Joined;
    log(LogLevel::Info,
        "room client: joined " + room_.name + " as actor " + std::to_string(room_.localActor));
    bool created = creating_;
    creating_ = false;
    if (created) each(matchmaking_, [](MatchmakingCallbacks& c) { c.onCreatedRoom(); });
    each(matchmaking_, [](MatchmakingCallbacks& c) { c.onJoinedRoom(); });
}

void RoomClient::applyFailed(const Message& m) {
    ParamReader r(m);
    auto op = static_cast<Op>(r.integer(Key::FailedOp, 0));
    auto code = static_cast<ErrorCode>(r.integer(Key::Code, int32_t(ErrorCode::InvalidRequest)));
    std::string reason = r.string(Key::Reason, ErrorText(code));
    log(LogLevel::Warning, std::string("room client: ") + OpName(op) + " refused: " + reason);
    bool joinOp = op == Op::CreateRoom || op == Op::JoinRoom || op == Op::JoinRandom;
    if (joinOp && state_ == ClientState::Joining) state_ = stateBeforeJoin_, creating_ = false;
    each(matchmaking_, [&](MatchmakingCallbacks& c) {
        if (op == Op::CreateRoom)
            c.onCreateRoomFailed(code, reason);
        else if (op == Op::JoinRoom)
            c.onJoinRoomFailed(code, reason);
        else if (op == Op::JoinRandom)
            c.onJoinRandomFailed(code, reason);
        else
            c.onOperationFailed(op, code, reason);
    });
}

void RoomClient::applyRoomList(const Message& m) {
    ParamReader r(m);
    if (r.boolean(Key::Full, false)) roomList_.clear();
    std::vector<RoomInfo> changed;
    for (auto& v : r.array(Key::Rooms, false)) {
        auto* t = v.tryGet<ValueTable>();
        if (!t) continue;
        RoomInfo info;
        info.name = Field<std::string>(*t, "Name", "");
        info.playerCount = Field<int32_t>(*t, "PlayerCount", 0);
        info.maxPlayers = Field<int32_t>(*t, "MaxPlayers", 0);
        info.isOpen = Field<bool>(*t, "IsOpen", true);
        info.customProperties = TableField(*t, "Properties");
        roomList_[info.name] = info;
        changed.push_back(std::move(info));
    }
    for (auto& v : r.array(Key::Removed, false)) {
        RoomInfo gone;
        gone.name = v.asString();
        gone.removed = true;
        roomList_.erase(gone.name);
        changed.push_back(std::move(gone));
    }
    each(lobby_, [&](LobbyCallbacks& c) { c.onRoomListUpdate(changed); });
}

void RoomClient::applyActorLeft(const Message& m) {
    ParamReader r(m);
    int32_t nr = r.integer(Key::ActorNr, 0);
    auto it = room_.players.find(nr);
    if (it == room_.players.end()) return;
    Player left = it->second;
    left.isInactive = r.boolean(Key::Inactive, false);
    if (left.isInactive)
        it->second.isInactive = true;
    else
        room_.players.erase(it);
    each(inRoom_, [&](InRoomCallbacks& c) { c.onPlayerLeftRoom(left); });
}

void RoomClient::applyProperties(const Message& m) {
    ParamReader r(m);
    int32_t target = r.integer(Key::ActorNr, 0);
    const ValueTable& changed = r.table(Key::Properties);
    if (target == 0) {
        Merge(room_.customProperties, changed);
        each(inRoom_, [&](InRoomCallbacks& c) { c.onRoomPropertiesUpdate(changed); });
        return;
    }
    auto it = room_.players.find(target);
    if (it == room_.players.end()) return;
    Merge(it->second.customProperties, changed);
    Player p = it->second;
    each(inRoom_, [&](InRoomCallbacks& c) { c.onPlayerPropertiesUpdate(p, changed); });
}

void RoomClient::applyObjectMessage(const Message& m) {
    ParamReader r(m);
    switch (m.op) {
        case Op::Instantiate: {
            InstantiateInfo info;
            info.viewId = r.integer(Key::ViewId, 0);
            info.templateName = r.string(Key::Template, "");
            if (auto* p = r.any(Key::Position).tryGet<Vec3Value>()) info.position = *p;
            if (auto* q = r.any(Key::Rotation).tryGet<QuatValue>()) info.rotation = *q;
            info.data = r.array(Key::Data, false);
            info.owner = r.integer(Key::Owner, 0);
            info.creator = r.integer(Key::Sender, 0);
            info.serverTimeMs = unwrapServerTime(r.integer(Key::ServerTime, 0));
            if (info.creator == room_.localActor) return;  // built by the caller of instantiate()
            viewObjects_[info.viewId] = {info.owner, info.templateName};
            each(objects_, [&](ObjectCallbacks& c) { c.onInstantiate(info); });
            return;
        }
        case Op::Destroyed: {
            int32_t sender = r.integer(Key::Sender, 0);
            for (auto& v : r.array(Key::ViewIds, false)) {
                int32_t id = v.asInt(0);
                // Our own destroy: the copy is gone already and the id may already name a new object.
                if (sender != 0 && sender == room_.localActor) continue;
                bool known = viewObjects_.erase(id) > 0;
                bool scene = id > 0 && id < kFirstRoomObjectViewId && sender != room_.localActor;
                if (known || scene) each(objects_, [&](ObjectCallbacks& c) { c.onDestroy(id); });
            }
            return;
        }
        case Op::Rpc: {
            RpcInfo info;
            info.viewId = r.integer(Key::ViewId, 0);
            info.method = r.string(Key::Method, "");
            info.args = r.array(Key::Args, false);
            info.sender = r.integer(Key::Sender, 0);
            info.serverTimeMs = unwrapServerTime(r.integer(Key::ServerTime, 0));
            each(objects_, [&](ObjectCallbacks& c) { c.onRpc(info); });
            return;
        }
        case Op::State: {
            auto* data = r.any(Key::Data).tryGet<Bytes>();
            if (!data) return;
            int32_t id = r.integer(Key::ViewId, 0), sender = r.integer(Key::Sender, 0);
            each(objects_, [&](ObjectCallbacks& c) { c.onState(id, sender, *data); });
            return;
        }
        case Op::Voice: {
            auto* data = r.any(Key::Data).tryGet<Bytes>();
            if (!data || !inRoom()) return;
            int32_t sender = r.integer(Key::Sender, 0);
            each(objects_, [&](ObjectCallbacks& c) { c.onVoice(sender, *data); });
            return;
        }
        default:
            log(LogLevel::Warning, std::string("room client: unexpected ") + OpName(m.op));
    }
}

void RoomClient::resetRoom() {
    room_ = RoomState{};
    snapshotPending_ = false;
    viewObjects_.clear();
}

// ---- requests -----------------------------------------------------------------------------------

bool RoomClient::joinLobby() {
    if (state_ != ClientState::ConnectedToMaster) return false;
    state_ = ClientState::JoiningLobby;
    send(Message(Op::JoinLobby));
    return true;
}

bool RoomClient::leaveLobby() {
    if (state_ != ClientState::InLobby) return false;
    send(Message(Op::LeaveLobby));
    return true;
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& o) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    ValueTable t;
    t["MaxPlayers"] = Value(o.maxPlayers);
    t["IsOpen"] = Value(o.isOpen);
    t["IsVisible"] = Value(o.isVisible);
    t["LobbyKeys"] = Value(ToArray(o.lobbyKeys));
    t["CleanupOnLeave"] = Value(o.cleanupOnLeave);
    t["EmptyRoomTtlMs"] = Value(o.emptyRoomTtlMs);
    t["PlayerTtlMs"] = Value(o.playerTtlMs);
    t["PublishUserId"] = Value(o.publishUserId);
    t["Properties"] = Value(o.customProperties);
    Message m(Op::CreateRoom);
    m.set(Key::RoomName, Value(name))
        .set(Key::Options, Value(std::move(t)))
        .set(Key::Properties, Value(pendingPlayerProps_));
    if (!o.joinSecret.empty()) m.set(Key::JoinSecret, Value(o.joinSecret));
    if (!send(m)) return false;
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    creating_ = true;
    return true;
}

bool RoomClient::joinRoom(const std::string& name, const Bytes& joinSecret) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    Message m(Op::JoinRoom);
    m.set(Key::RoomName, Value(name)).set(Key::Properties, Value(pendingPlayerProps_));
    if (!joinSecret.empty()) m.set(Key::JoinSecret, Value(joinSecret));
    if (!send(m)) return false;
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    creating_ = false;
    return true;
}

bool RoomClient::joinRandomRoom(const ValueTable& expected, int32_t maxPlayers) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    Message m(Op::JoinRandom);
    m.set(Key::Expected, Value(expected))
        .set(Key::MaxPlayers, Value(maxPlayers))
        .set(Key::Properties, Value(pendingPlayerProps_));
    if (!send(m)) return false;
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    creating_ = false;
    return true;
}

bool RoomClient::leaveRoom(bool becomeInactive) {
    if (state_ != ClientState::Joined) return false;
    Message m(Op::LeaveRoom);
    m.set(Key::Inactive, Value(becomeInactive));
    state_ = ClientState::Leaving;
    send(m);
    return true;
}

bool RoomClient::findFriends(const std::vector<std::string>& userIds) {
    if (!isConnected()) return false;
    Message m(Op::FindFriends);
    m.set(Key::UserIds, Value(ToArray(userIds)));
    send(m);
    return true;
}

bool RoomClient::setRoomProperties(const ValueTable& changed, const ValueTable& expected) {
    if (!inRoom() || changed.empty()) return false;
    Message m(Op::SetProperties);
    m.set(Key::ActorNr, Value(int32_t(0))).set(Key::Properties, Value(changed));
    if (!expected.empty()) m.set(Key::Expected, Value(expected));
    return send(m);
}

bool RoomClient::setLocalPlayerProperties(const ValueTable& changed, const ValueTable& expected) {
    if (changed.empty()) return false;
    if (!inRoom()) {
        if (!expected.empty()) return false;
        Merge(pendingPlayerProps_, changed);  // sent with the next join
        return true;
    }
    Message m(Op::SetProperties);
    m.set(Key::ActorNr, Value(room_.localActor)).set(Key::Properties, Value(changed));
    if (!expected.empty()) m.set(Key::Expected, Value(expected));
    return send(m);
}

bool RoomClient::setNickName(const std::string& nick) {
    config_.nickName = nick;
    if (!isConnected()) return true;  // goes out with the Hello
    Message m(Op::SetNickName);
    m.set(Key::NickName, Value(nick));
    send(m);
    return true;
}

bool RoomClient::setRoomOpen(bool open) {
    if (!inRoom()) return false;
    send(Message(Op::SetRoomFlags).set(Key::IsOpen, Value(open)));
    return true;
}

bool RoomClient::setRoomVisible(bool visible) {
    if (!inRoom()) return false;
    send(Message(Op::SetRoomFlags).set(Key::IsVisible, Value(visible)));
    return true;
}

bool RoomClient::setRoomMaxPlayers(int32_t maxPlayers) {
    if (!inRoom() || maxPlayers < 0) return false;
    send(Message(Op::SetRoomFlags).set(Key::MaxPlayers, Value(maxPlayers)));
    return true;
}

bool RoomClient::raiseEvent(int32_t code, const Value& content, const RaiseEventOptions& o) {
    if (!inRoom() || code < 0 || code > 255) return false;
    Message m(Op::RaiseEvent);
    m.set(Key::Code, Value(code))
        .set(Key::Content, content)
        .set(Key::Receivers, Value(int32_t(o.receivers)))
        .set(Key::Cache, Value(int32_t(o.caching)));
    if (!o.targetActors.empty()) {
        ValueArray targets;
        for (int32_t a : o.targetActors) targets.emplace_back(a);
        m.set(Key::Targets, Value(std::move(targets)));
    }
    return send(m);
}

int32_t RoomClient::allocateViewId(bool roomObject) {
    if (!inRoom()) return 0;
    if (roomObject && !isMasterClient()) return 0;
    int32_t base = roomObject ? 0 : room_.localActor * kViewsPerActor;
    int32_t first = roomObject ? kFirstRoomObjectViewId : base + 1;
    for (int32_t id = first; id < base + kViewsPerActor; ++id)
        if (!viewObjects_.count(id)) return id;
    return 0;
}

bool RoomClient::instantiate(int32_t viewId, const std::string& templateName, Vec3Value position,
                             QuatValue rotation, const ValueArray& data, bool roomObject) {
    if (!inRoom() || viewId <= 0 || viewObjects_.count(viewId)) return false;
    viewObjects_[viewId] = {roomObject ? 0 : room_.localActor, templateName};
    Message m(Op::Instantiate);
    m.set(Key::ViewId, Value(viewId))
        .set(Key::Template, Value(templateName))
        .set(Key::Position, Value(position))
        .set(Key::Rotation, Value(rotation))
        .set(Key::Data, Value(data))
        .set(Key::RoomObject, Value(roomObject));
    send(m);
    return true;
}

bool RoomClient::destroy(int32_t viewId) {
    if (!inRoom() || ownerOf(viewId) < 0 || !(isMine(viewId) || isMasterClient())) return false;
    viewObjects_.erase(viewId);
    send(Message(Op::Destroy).set(Key::ViewId, Value(viewId)));
    return true;
}

bool RoomClient::rpc(int32_t viewId, const std::string& method, const ValueArray& args, RpcTarget target,
                     int32_t targetActor) {
    if (!inRoom() || method.empty()) return false;
    Message m(Op::Rpc);
    m.set(Key::ViewId, Value(viewId))
        .set(Key::Method, Value(method))
        .set(Key::Args, Value(args))
        .set(Key::Target, Value(int32_t(target)));
    if (target == RpcTarget::Player) m.set(Key::ActorNr, Value(targetActor));
    return send(m);
}

bool RoomClient::sendState(int32_t viewId, const Bytes& data) {
    if (!inRoom() || !isMine(viewId)) return false;
    if (data.size() > kMaxStateBytes) {
        log(LogLevel::Error, "room client: state of view " + std::to_string(viewId) + " too large");
        return false;
    }
    Message m(Op::State);
    m.set(Key::ViewId, Value(viewId)).set(Key::Data, Value(data));
    send(m, Channel::Unreliable);
    return true;
}

int32_t RoomClient::ownerOf(int32_t viewId) const {
    auto it = viewObjects_.find(viewId);
    if (it != viewObjects_.end()) return it->second.owner;
    return viewId > 0 && viewId < kFirstRoomObjectViewId ? 0 : -1;
}

bool RoomClient::isMine(int32_t viewId) const {
    if (!inRoom()) return false;
    int32_t owner = ownerOf(viewId);
    return owner == room_.localActor || (owner == 0 && isMasterClient());
}

const Player* RoomClient::localPlayer() const {
    return player(room_.localActor);
}

const Player* RoomClient::player(int32_t actorNumber) const {
    if (!inRoom()) return nullptr;
    auto it = room_.players.find(actorNumber);
    return it == room_.players.end() ? nullptr : &it->second;
}

const Player* RoomClient::masterClient() const {
    return player(room_.masterActor);
}
bool RoomClient::isMasterClient() const {
    return inRoom() && room_.masterActor == room_.localActor;
}

std::vector<const Player*> RoomClient::players() const {
    std::vector<const Player*> out;
    if (!inRoom()) return out;
    for (auto& [nr, p] : room_.players) out.push_back(&p);
    return out;
}

int64_t RoomClient::serverTimeMs() const {
    return static_cast<int64_t>(now() + serverOffsetMs_);
}

// The 64-bit time nearest our estimate whose low 32 bits are `wire`.
int64_t RoomClient::unwrapServerTime(int32_t wire) const {
    int64_t estimate = serverTimeMs();
    uint32_t delta = static_cast<uint32_t>(wire) - static_cast<uint32_t>(estimate);
    return estimate + static_cast<int32_t>(delta);
}

double RoomClient::serverTime() const {
    int64_t t = serverTimeMs() % kServerClockPeriodMs;
    if (t < 0) t += kServerClockPeriodMs;
    return static_cast<double>(t) / 1000.0;
}

double RoomClient::ServerClockElapsed(double later, double earlier) {
    const double period = static_cast<double>(kServerClockPeriodMs) / 1000.0;
    double d = std::fmod(later - earlier, period);
    if (d >= period / 2) d -= period;
    if (d < -period / 2) d += period;
    return d;
}

// RFC 6298: the first sample sets the mean and half of it as the deviation; each later one moves the
// mean by 1/8 of the error and the deviation by 1/4 of its change.
void RoomClient::samplePing(double rttMs) {
    if (srttMs_ < 0) {
        srttMs_ = rttMs;
        rttVarMs_ = rttMs / 2;
    } else {
        rttVarMs_ = 0.75 * rttVarMs_ + 0.25 * std::abs(srttMs_ - rttMs);
        srttMs_ = 0.875 * srttMs_ + 0.125 * rttMs;
    }
    pingMs_ = static_cast<int>(srttMs_ + 0.5);
}

}  // namespace orva::net
