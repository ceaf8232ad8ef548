// RoomClientRequests.cpp -- what the client asks of the relay (lobby, rooms, properties, events,
// objects, calls, state) and the read-only views of the room.
#include <cmath>

#include "net/RoomSchema.h"
#include "net/client/RoomClient.h"
#include "net/client/RoomClientFields.h"

namespace orva::net {

namespace {

using room_client::Merge;

// A block of exactly 1024 bytes still passes; sendState refuses from 1025 on.
constexpr size_t kMaxStateBytes = 1024;

ValueArray ToArray(const std::vector<std::string>& v) {
    ValueArray a;
    for (auto& s : v) a.emplace_back(s);
    return a;
}

}  // namespace

// Works only from the master connection. The state moves before the message goes out, so a second
// call is refused while the first is under way. True means the request was allowed, not that it
// was answered.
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

// The options travel as one nested table, while the player's own properties sit beside it in the
// message. Nothing in the client changes until send succeeds, so after a false return the caller
// is still where it was and may try again.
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
    // Must be saved before the next line overwrites state_; it records whether the join began from
    // the lobby or from the master connection.
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    // The whole message is kept, secret and player properties included, and the hop count starts
    // again from zero for each new attempt.
    pendingJoin_ = m;
    redirectHops_ = 0;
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
    pendingJoin_ = m;
    redirectHops_ = 0;
    // Along with the Op, this flag is what tells a join by name from createRoom, which sets it to
    // true.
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
    pendingJoin_ = m;
    redirectHops_ = 0;
    creating_ = false;
    return true;
}

// Leaving is set before the send, so a second call finds the state no longer Joined and returns
// false.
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
    // Actor number 0 addresses the room itself; setLocalPlayerProperties puts the local actor's
    // number in the same field.
    m.set(Key::ActorNr, Value(int32_t(0))).set(Key::Properties, Value(changed));
    if (!expected.empty()) m.set(Key::Expected, Value(expected));
    return send(m);
}

bool RoomClient::setLocalPlayerProperties(const ValueTable& changed, const ValueTable& expected) {
    if (changed.empty()) return false;
    if (!inRoom()) {
        // Expected values make sense only against properties held in a room, so outside one a
        // conditional change is refused rather than stored without its condition.
        if (!expected.empty()) return false;
        // Later calls build on earlier ones: pending {a:1, b:2} merged with {b:null, c:3} leaves
        // {a:1, c:3}.
        Merge(pendingPlayerProps_, changed);  // sent with the next join
        return true;
    }
    Message m(Op::SetProperties);
    m.set(Key::ActorNr, Value(room_.localActor)).set(Key::Properties, Value(changed));
    if (!expected.empty()) m.set(Key::Expected, Value(expected));
    return send(m);
}

// The name is stored first whatever the connection state, so true is returned even when nothing is
// sent.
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
    // Zero is accepted here; only negative limits are refused.
    if (!inRoom() || maxPlayers < 0) return false;
    send(Message(Op::SetRoomFlags).set(Key::MaxPlayers, Value(maxPlayers)));
    return true;
}

// Only the master may remove someone, not itself, and only an actor now listed in the room.
bool RoomClient::removePlayer(int32_t actorNumber) {
    if (!inRoom() || !isMasterClient() || actorNumber == room_.localActor || !player(actorNumber)) return false;
    Message m(Op::RemoveActor);
    m.set(Key::ActorNr, Value(actorNumber));
    return send(m);
}

bool RoomClient::raiseEvent(int32_t code, const Value& content, const RaiseEventOptions& o) {
    if (!inRoom() || code < 0 || code > 255) return false;
    Message m(Op::RaiseEvent);
    m.set(Key::Code, Value(code))
        .set(Key::Content, content)
        .set(Key::Receivers, Value(int32_t(o.receivers)))
        .set(Key::Cache, Value(int32_t(o.caching)));
    // The target list is added only when it has entries; without it the message carries just the
    // receivers group.
    if (!o.targetActors.empty()) {
        ValueArray targets;
        for (int32_t a : o.targetActors) targets.emplace_back(a);
        m.set(Key::Targets, Value(std::move(targets)));
    }
    return send(m);
}

// Returns the lowest free id of a block, or 0 when there is none, which instantiate refuses.
// Nothing is reserved: two calls with no instantiate between them return the same id. If
// kViewsPerActor were 1000, actor 2 would search 2001 to 2999, while room objects would search
// from kFirstRoomObjectViewId to 999.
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
    // Recorded before the send, so ownerOf and isMine know the view at once and a second
    // instantiate with this id is refused. Owner 0 marks a room object, which belongs to whoever
    // is master.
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
    // A negative owner means an unknown view. Known ones may be destroyed by their owner or by the
    // master.
    if (!inRoom() || ownerOf(viewId) < 0 || !(isMine(viewId) || isMasterClient())) return false;
    // Erasing the entry also frees the id for allocateViewId.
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
    // The actor number is sent only for the Player target; for the others targetActor is ignored.
    if (target == RpcTarget::Player) m.set(Key::ActorNr, Value(targetActor));
    return send(m);
}

bool RoomClient::sendState(int32_t viewId, const Bytes& data) {
    // Only the side that controls the view may stream its state, so two clients do not both drive
    // one object.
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
    // Ids from 1 up to just below kFirstRoomObjectViewId count as the room's (0) even without an
    // entry; any other unrecorded id gives -1.
    return viewId > 0 && viewId < kFirstRoomObjectViewId ? 0 : -1;
}

bool RoomClient::isMine(int32_t viewId) const {
    if (!inRoom()) return false;
    int32_t owner = ownerOf(viewId);
    // Views with owner 0 follow the master role, so they change hands when masterActor changes,
    // without touching viewObjects_.
    return owner == room_.localActor || (owner == 0 && isMasterClient());
}

const Player* RoomClient::localPlayer() const {
    return player(room_.localActor);
}

// The pointer leads into room_.players, so don't keep it past a change to that table. Null means
// not in a room or no such actor; localPlayer and masterClient inherit this.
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
    // Unsigned subtraction wraps modulo 2^32, and reading the result as signed picks the shorter
    // way round. With an estimate of 4294967290 and wire 4, delta is 10 and the result 4294967300.
    // This holds while the estimate is within 2^31 ms, about 24.8 days, of the true time.
    uint32_t delta = static_cast<uint32_t>(wire) - static_cast<uint32_t>(estimate);
    return estimate + static_cast<int32_t>(delta);
}

double RoomClient::serverTime() const {
    int64_t t = serverTimeMs() % kServerClockPeriodMs;
    // The remainder takes the sign of the dividend, so a negative time is lifted back into 0 up
    // to, but not including, the period.
    if (t < 0) t += kServerClockPeriodMs;
    return static_cast<double>(t) / 1000.0;
}

// Takes the shorter way round the wrapping clock, giving a result from minus half a period up to
// just below plus half. If the period were 100 s, later 2 and earlier 98 would give -96, then 4;
// swapped, they give -4.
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
    // A negative mean marks that no sample has been taken yet.
    if (srttMs_ < 0) {
        srttMs_ = rttMs;
        rttVarMs_ = rttMs / 2;
    } else {
        // The deviation must be updated first, because it uses the old mean. After a first sample
        // of 100 (mean 100, deviation 50), a sample of 180 gives deviation 57.5 and mean 110.
        rttVarMs_ = 0.75 * rttVarMs_ + 0.25 * std::abs(srttMs_ - rttMs);
        srttMs_ = 0.875 * srttMs_ + 0.125 * rttMs;
    }
    pingMs_ = static_cast<int>(srttMs_ + 0.5);
}

}  // namespace orva::net
