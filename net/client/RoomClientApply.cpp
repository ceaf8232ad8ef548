// RoomClientApply.cpp -- applying what the relay said: join results, snapshots, room lists, leavers,
// property changes and object messages.
#include <cmath>

#include "net/RoomSchema.h"
#include "net/client/RoomClient.h"
#include "net/client/RoomClientFields.h"

namespace orva::net {

namespace {

using room_client::Merge;

// Reads one typed entry and returns the fallback both when the key is absent and when its value
// does not yield a T, so a malformed table never stops the caller. String callers spell out
// std::string, because a bare "" would deduce T as const char*.
template <class T>
T Field(const ValueTable& t, const char* key, T fallback) {
    auto it = t.find(key);
    if (it == t.end()) return fallback;
    auto* v = it->second.tryGet<T>();
    return v ? *v : fallback;
}

// Returns a reference into t, so the result lives only as long as t does. The static empty table
// gives the missing or mistyped case something that outlives the call.
const ValueTable& TableField(const ValueTable& t, const char* key) {
    static const ValueTable empty;
    auto it = t.find(key);
    auto* v = it == t.end() ? nullptr : it->second.tryGet<ValueTable>();
    return v ? *v : empty;
}

}  // namespace

// Runs in two stages. The first switch takes messages that matter outside a joined room, and any
// op it does not know falls through to the second, which works on room_ and runs only while
// Joined. State is updated before the callbacks in each case, so a callback that queries the
// client sees the new situation.
void RoomClient::apply(const Message& m) {
    ParamReader r(m);
    switch (m.op) {
        case Op::Welcome:
            if (redirecting_) {
                // The next node of a redirect: the game still sees one join, so no callback here.
                redirecting_ = false;
                // The fallback is the id already held, not the configured one as in a first
                // Welcome, so a node that sends none leaves the player's identity unchanged.
                userId_ = r.string(Key::UserId, userId_);
                // The new node has its own clock, so the old offset is replaced outright. The cast
                // through uint32_t keeps the reading non-negative: a wire value of -1 counts as
                // 4294967295.
                serverOffsetMs_ =
                    static_cast<double>(static_cast<uint32_t>(r.integer(Key::ServerTime, 0))) - now();
                // With no best round trip on record, the next Pong is accepted as an estimate
                // however slow it is. A fast time measured against the previous node would
                // otherwise reject it.
                bestRttMs_ = -1;
                log(LogLevel::Info, "room client: redirected to " + redirectAddress_ + " for " +
                                        OpName(redirectRequest_.op));
                send(redirectRequest_);
                return;
            }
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
            // Only the reason is recorded here: state_ is untouched and no callback runs. A Bye
            // without a code counts as ProtocolError, and one without a reason takes the standard
            // text for its code.
            lastError_ = static_cast<ErrorCode>(r.integer(Key::Code, int32_t(ErrorCode::ProtocolError)));
            lastErrorText_ = r.string(Key::Reason, ErrorText(lastError_));
            log(LogLevel::Warning, "room client: relay closed the connection: " + lastErrorText_);
            return;
        case Op::Pong: {
            // The relay echoes our own stamp, which counts from epochMs_, so both ends of the
            // subtraction are on the local clock. A negative result cannot be a round trip and is
            // dropped before it reaches the smoothing.
            double rtt = now() - epochMs_ - r.integer(Key::ClientTime, 0);
            if (rtt < 0) return;
            samplePing(rtt);
            // The fastest round trip gives the tightest estimate of the relay's clock.
            int rttMs = static_cast<int>(rtt + 0.5);
            // Samples within 5 ms of the best still refresh the offset, so it keeps following the
            // clocks. With a best of 40, a 45 ms sample is used and a 46 ms one is not; the
            // minimum keeps the best at 40, so the limit cannot creep upwards.
            if (bestRttMs_ < 0 || rttMs <= bestRttMs_ + 5) {
                bestRttMs_ = bestRttMs_ < 0 ? rttMs : std::min(bestRttMs_, rttMs);
                // The relay's stamp is taken to be half a round trip old. With a stamp of 10000, a
                // round trip of 40 and a local clock of 3000, the offset becomes 10000 + 20 - 3000
                // = 7020.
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
            // The state moves back only from InLobby, so a late LobbyLeft cannot knock a client
            // that is already Joining or Joined out of that state. The callback runs either way.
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
            // The room is cleared and the state set before onLeftRoom. The client lands in
            // ConnectedToMaster even if it was in the lobby before it joined.
            resetRoom();
            state_ = ClientState::ConnectedToMaster;
            each(matchmaking_, [](MatchmakingCallbacks& c) { c.onLeftRoom(); });
            return;
        case Op::OperationFailed:
            return applyFailed(m);
        case Op::Redirect:
            return applyRedirect(m);
        default:
            break;
    }
    if (state_ != ClientState::Joined) return;  // traffic of a room being left
    switch (m.op) {
        case Op::ActorJoined: {
            Player p = readPlayer(r.table(Key::Actor));
            // Actor numbers start at 1. A missing or unreadable number reads as 0 and is ignored,
            // which also keeps 0 free to mean the room itself in applyProperties.
            if (p.actorNumber <= 0) return;
            p.isMasterClient = p.actorNumber == room_.masterActor;
            // The record is replaced, not merged, so an actor that was kept as inactive starts
            // again from what this message says.
            Player& stored = room_.players[p.actorNumber] = p;
            each(inRoom_, [&](InRoomCallbacks& c) { c.onPlayerEnteredRoom(stored); });
            return;
        }
        case Op::ActorLeft:
            return applyActorLeft(m);
        case Op::MasterChanged: {
            room_.masterActor = r.integer(Key::Master, 0);
            // isMasterClient is derived from masterActor, so it is recomputed for the whole room:
            // when the role passes from 1 to 3, actor 1 loses the flag in the same pass. If the
            // new master is not in the list, the flags are still cleared but nobody is told.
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
            // An unknown actor is ignored, and a message without a name keeps the current one. No
            // callback announces the change.
            if (it != room_.players.end()) it->second.nickName = r.string(Key::NickName, it->second.nickName);
            return;
        }
        case Op::RoomFlagsChanged:
            // Each flag falls back to its present value, so a message may carry only the ones that
            // changed.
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

// Fills in only what the table itself says. Being static it cannot see room_, so callers set
// isMasterClient, and mergeActors also isLocal, by comparing actor numbers.
Player RoomClient::readPlayer(const ValueTable& t) {
    Player p;
    p.actorNumber = Field<int32_t>(t, "ActorNr", 0);
    p.nickName = Field<std::string>(t, "NickName", "");
    p.userId = Field<std::string>(t, "UserId", "");
    p.customProperties = TableField(t, "Properties");
    p.isInactive = Field<bool>(t, "Inactive", false);
    return p;
}

// Starts the room from nothing and fills it from the first message. If More is set, the client is
// not yet Joined and the game hears nothing until applySnapshot has taken the last page.
void RoomClient::applyJoined(const Message& m) {
    ParamReader r(m);
    resetRoom();
    room_.name = r.string(Key::RoomName, "");
    // Both actor numbers must be in place before mergeActors runs, since it compares each player
    // with them to set isLocal and isMasterClient.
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
        // The first record of an actor is stored whole. A later one for the same number adds only
        // its properties, so the nickname, user id and flags stay as the first page gave them.
        auto [it, fresh] = room_.players.try_emplace(p.actorNumber, p);
        if (!fresh) Merge(it->second.customProperties, p.customProperties);
    }
}

// Accepts pages only between a Joined with More set and the first page without it. For a Joined
// and two pages whose More values are true, true, false, finishJoin runs once, on the last.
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

// The single end of a successful join, reached from applyJoined or applySnapshot. All join
// bookkeeping is settled before the callbacks, so a request made inside one is not wiped
// afterwards.
void RoomClient::finishJoin() {
    pendingPlayerProps_.clear();
    state_ = ClientState::Joined;
    log(LogLevel::Info,
        "room client: joined " + room_.name + " as actor " + std::to_string(room_.localActor));
    // Copied because the member is cleared before the callbacks that depend on it. A creator hears
    // onCreatedRoom first and then onJoinedRoom; a joiner hears only the second.
    bool created = creating_;
    creating_ = false;
    pendingJoin_.reset();
    redirectHops_ = 0;
    if (created) each(matchmaking_, [](MatchmakingCallbacks& c) { c.onCreatedRoom(); });
    each(matchmaking_, [](MatchmakingCallbacks& c) { c.onJoinedRoom(); });
}

void RoomClient::applyFailed(const Message& m) {
    ParamReader r(m);
    auto op = static_cast<Op>(r.integer(Key::FailedOp, 0));
    auto code = static_cast<ErrorCode>(r.integer(Key::Code, int32_t(ErrorCode::InvalidRequest)));
    std::string reason = r.string(Key::Reason, ErrorText(code));
    bool joinOp = op == Op::CreateRoom || op == Op::JoinRoom || op == Op::JoinRandom;
    // The failure is reported under the operation the game asked for, not the one the relay names.
    // A random join that was redirected as JoinRoom therefore ends in onJoinRandomFailed.
    if (joinOp && state_ == ClientState::Joining && pendingJoin_) return failJoin(pendingJoin_->op, code, reason);
    log(LogLevel::Warning, std::string("room client: ") + OpName(op) + " refused: " + reason);
    // Reached by refusals that do not end a pending join; the client's state stays as it was.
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

// Ends a pending join for both a relay refusal and a redirect that cannot be followed. The op
// arrives by value, so callers may pass pendingJoin_->op although pendingJoin_ is reset here
// before the callbacks use it.
void RoomClient::failJoin(Op op, ErrorCode code, const std::string& reason) {
    log(LogLevel::Warning, std::string("room client: ") + OpName(op) + " refused: " + reason);
    state_ = stateBeforeJoin_;
    creating_ = false;
    pendingJoin_.reset();
    // After a redirect this is another node, where the lobby was never joined.
    if (redirectHops_ > 0 && stateBeforeJoin_ == ClientState::InLobby) {
        // The lobby is asked for again, and InLobby returns only with the relay's LobbyJoined,
        // which also runs onJoinedLobby once more.
        state_ = ClientState::JoiningLobby;
        send(Message(Op::JoinLobby));
    }
    // Cleared only after the test above has read it. The count rises once a new transport exists,
    // so a first redirect that could not connect leaves it at 0 and the client stays in its
    // original lobby.
    redirectHops_ = 0;
    each(matchmaking_, [&](MatchmakingCallbacks& c) {
        if (op == Op::CreateRoom)
            c.onCreateRoomFailed(code, reason);
        else if (op == Op::JoinRoom)
            c.onJoinRoomFailed(code, reason);
        else
            c.onJoinRandomFailed(code, reason);
    });
}

// Only the operation the game asked for may be redirected, and a random join only into a named room.
void RoomClient::applyRedirect(const Message& m) {
    ParamReader r(m);
    std::string address = r.string(Key::Address, ""), name = r.string(Key::RoomName, "");
    auto op = static_cast<Op>(r.integer(Key::Operation, 0));
    // A redirect makes sense only while a join is waiting for its answer. redirecting_ rules out a
    // second one before the next node's Welcome, when the repeated request has not even been sent.
    if (state_ != ClientState::Joining || !pendingJoin_ || offline_ || redirecting_) {
        log(LogLevel::Warning, "room client: a redirect outside a join ignored");
        return;
    }
    Op asked = pendingJoin_->op;
    // A JoinRandom may come back as a JoinRoom with a name, but a CreateRoom answered with a
    // JoinRoom, or a JoinRandom turned into a JoinRoom without a name, fails the join.
    if (op != asked && !(asked == Op::JoinRandom && op == Op::JoinRoom && !name.empty()))
        return failJoin(asked, ErrorCode::ProtocolError,
                        std::string("the relay redirected ") + OpName(op) + ", not the " + OpName(asked) + " asked");
    // Tested before the count is raised, so exactly kMaxRedirectHops redirects are followed and
    // the next one fails.
    if (redirectHops_ >= kMaxRedirectHops)
        return failJoin(asked, ErrorCode::RedirectLoop,
                        std::string(ErrorText(ErrorCode::RedirectLoop)) + " (the last to " + address + ")");
    // The next transport is obtained before the current one is closed. If that fails, the client
    // still has its connection and failJoin can return it to where it was.
    std::unique_ptr<Transport> next = config_.connectTo ? config_.connectTo(address) : nullptr;
    if (!next) return failJoin(asked, ErrorCode::Timeout, "cannot connect to the room's node " + address);
    // Works on a copy, so pendingJoin_ keeps the game's original request for a further redirect
    // and for reporting a failure.
    redirectRequest_ = *pendingJoin_;
    if (op != asked) {
        // The named join is built afresh, so conditions of the random search are not sent with it;
        // only the Properties entry is carried over.
        redirectRequest_ = Message(Op::JoinRoom);
        redirectRequest_.set(Key::RoomName, Value(name));
        if (auto* props = pendingJoin_->find(Key::Properties)) redirectRequest_.set(Key::Properties, *props);
    }
    redirectRequest_.set(Key::Hops, Value(++redirectHops_));
    log(LogLevel::Info, std::string("room client: ") + OpName(asked) + " redirected to " + address);
    closeConnection();
    transport_ = std::move(next);
    // Nothing is sent yet. The flag makes apply treat the next Welcome as part of this join and
    // send redirectRequest_ then.
    redirecting_ = true;
    redirectAddress_ = address;
}

void RoomClient::applyRoomList(const Message& m) {
    ParamReader r(m);
    // A full list replaces what is known; otherwise the message is a set of changes on top of it.
    // Listeners receive just this message's entries and can read the whole from roomList().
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
        // The map takes its copy first, because the move on the next line may leave info without
        // its name.
        roomList_[info.name] = info;
        changed.push_back(std::move(info));
    }
    for (auto& v : r.array(Key::Removed, false)) {
        // Removals come after the updates, so a name in both lists ends up removed. Such an entry
        // carries only the name and the removed flag.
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
    // Copied because the record may be erased below, while the callbacks still need the player's
    // last known data.
    Player left = it->second;
    left.isInactive = r.boolean(Key::Inactive, false);
    // An inactive player keeps its place and properties in the room's list and is only marked; any
    // other leaver is dropped. Listeners hear onPlayerLeftRoom in both cases and tell them apart
    // by isInactive.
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
    // Actor number 0, which is also what a missing key gives, means the room's own properties. The
    // change is merged first, so callbacks get the changed keys while room() already shows the
    // result.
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

// Gets every op that apply does not handle itself, and only while Joined. Object creation and
// removal are tracked in viewObjects_; calls, state and voice go straight to the callbacks.
void RoomClient::applyObjectMessage(const Message& m) {
    ParamReader r(m);
    switch (m.op) {
        case Op::Instantiate: {
            InstantiateInfo info;
            info.viewId = r.integer(Key::ViewId, 0);
            info.templateName = r.string(Key::Template, "");
            // A missing or mistyped position or rotation leaves the default of InstantiateInfo in
            // place.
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
                // Ids below kFirstRoomObjectViewId are reported even without a record, while other
                // ids need one from an earlier Instantiate. A repeated destroy of such an id
                // therefore stays silent, since the first one erased the record.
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
            // The wire carries 32 bits of the relay's clock, so the stamp is widened to the full
            // 64-bit time before the game sees it.
            info.serverTimeMs = unwrapServerTime(r.integer(Key::ServerTime, 0));
            each(objects_, [&](ObjectCallbacks& c) { c.onRpc(info); });
            return;
        }
        case Op::State: {
            auto* data = r.any(Key::Data).tryGet<Bytes>();
            // A payload that is not bytes is dropped silently; an empty one is still passed on.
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

// Forgets the room but leaves state_ and the pending join alone, since applyJoined calls this in
// the middle of a join. Clearing viewObjects_ keeps ids of the old room from counting as known in
// the next.
void RoomClient::resetRoom() {
    room_ = RoomState{};
    snapshotPending_ = false;
    viewObjects_.clear();
}

}  // namespace orva::net
