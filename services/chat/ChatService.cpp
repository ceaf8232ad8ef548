/*
 * Runs chat channels, private messages and user status for connected clients, and mirrors them
 * over a bus to other nodes when one is set. OnFrame passes a connection's frames to a handler,
 * which answers through output_; OnBusEvent does the same for events from other nodes. A client
 * must send Connect before it may subscribe, publish, send privately or set a status. conns_,
 * users_ and channels_ refer to each other by id or key, so a connection goes through Forget
 * before it leaves conns_, except in CloseAll, which empties all three. Nothing here takes a lock,
 * so calls must come from one thread at a time.
 */
#include "services/chat/ChatService.h"

#include <algorithm>
#include <cstdio>

#include "net/ValueCodec.h"

namespace orva::services::chat {

using net::Value;
using net::ValueArray;
using net::ValueTable;
using namespace net::chat;

namespace {

// The separator keeps pairs apart that would otherwise run together: "ab" with "c" and "a" with
// "bc" give different keys. ValidName refuses control characters, 0x1f among them, so an accepted
// app or name can't contain it.
std::string Key(const std::string& app, const std::string& name) {
    return app + '\x1f' + name;
}

// Status events name at most this many private peers; a user with more tells only the first ones.
constexpr size_t kMaxBusPeers = 256;
// How much of the other nodes' traffic is kept for channels opening here before their store has it.
constexpr size_t kElsewhereBytes = 4 * 1024 * 1024;
// An entry this old is dropped even when the byte limit has room left.
constexpr auto kElsewhereAge = std::chrono::seconds(60);

void DefaultLog(ChatLogLevel level, const std::string& text) {
    const char* tag = level == ChatLogLevel::Error     ? "error"
                      : level == ChatLogLevel::Warning ? "warning"
                                                       : "info";
    std::fprintf(stdout, "chat %s: %s\n", tag, text.c_str());
}

}  // namespace

ChatService::ChatService(ChatServiceConfig config, ChatHistoryStore& store, ChatOutput& output)
    : config_(std::move(config)), store_(store), output_(output) {
    // Log calls config_.log without testing it, so an unset hook has to be filled in here.
    if (!config_.log) config_.log = DefaultLog;
}

void ChatService::Log(ChatLogLevel level, const std::string& text) const {
    config_.log(level, text);
}

// Encodes the frame for one receiver. Where the same frame goes to several connections, the
// handlers encode it once and call output_.Send with the shared result instead.
void ChatService::Send(ConnectionId id, ChatOp op, ValueTable body) {
    output_.Send(id, EncodeChatFrameShared(op, std::move(body)));
}

// Reports a failed request but leaves the connection open, unlike Refuse. For private messages the
// "channel" field carries the target's user id; when the argument is empty the field is left out.
void ChatService::SendError(Connection& c, ChatErrorCode code, ChatOp about, const std::string& channel) {
    ValueTable body{{"code", Value(static_cast<int32_t>(code))},
                    {"text", Value(ChatErrorText(code))},
                    {"about", Value(static_cast<int32_t>(about))}};
    if (!channel.empty()) body["channel"] = Value(channel);
    Send(c.id, ChatOp::Error, std::move(body));
}

// Ends a connection from this side. It destroys c, so a caller must return at once and not touch
// the reference again. OnClosed arriving later for the same id finds nothing and does nothing.
void ChatService::Refuse(Connection& c, ChatErrorCode code, const std::string& detail) {
    Log(ChatLogLevel::Warning, "closing connection " + std::to_string(c.id) +
                                   (c.user.empty() ? "" : " (" + c.user + ")") + ": " + ChatErrorText(code) +
                                   (detail.empty() ? "" : ": " + detail));
    ValueTable body{{"code", Value(static_cast<int32_t>(code))}, {"text", Value(ChatErrorText(code))}};
    Send(c.id, ChatOp::Disconnect, std::move(body));
    // Copied because c dies with the erase below, while Close still needs the id.
    ConnectionId id = c.id;
    Forget(c);
    conns_.erase(id);
    output_.Close(id);
}

// The connection starts without a user; until HandleConnect accepts it, OnFrame lets through only
// Ping, Pong, Disconnect and Connect.
void ChatService::OnOpen(ConnectionId id) {
    Connection c;
    c.id = id;
    conns_.emplace(id, std::move(c));
}

void ChatService::OnMalformed(ConnectionId id, const std::string& reason) {
    auto it = conns_.find(id);
    if (it != conns_.end()) Refuse(it->second, ChatErrorCode::Malformed, reason);
}

void ChatService::OnIdle(ConnectionId id) {
    auto it = conns_.find(id);
    if (it != conns_.end()) Refuse(it->second, ChatErrorCode::IdleTimeout, {});
}

void ChatService::OnClosed(ConnectionId id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& c = it->second;
    if (c.connected) {
        Log(ChatLogLevel::Info, "user left: " + c.user);
        // An invisible user already looks offline to others, and one who set offline was announced
        // then, so neither is announced again.
        if (c.status != kStatusOffline && c.status != kStatusInvisible) {
            c.status = kStatusOffline;
            c.hasStatusMessage = false;
            c.statusMessage = Value();
            // Must run before Forget, which empties the channels and private peers that
            // AnnounceStatus builds its audience from.
            AnnounceStatus(c);
        }
    }
    Forget(c);
    conns_.erase(it);
}

// Tells each client the reason and closes it, then drops all state at once. No status updates go
// out, since the receivers are being closed too.
void ChatService::CloseAll(ChatErrorCode reason) {
    for (auto& [id, c] : conns_) {
        ValueTable body{{"code", Value(static_cast<int32_t>(reason))},
                        {"text", Value(ChatErrorText(reason))}};
        Send(id, ChatOp::Disconnect, std::move(body));
        output_.Close(id);
    }
    conns_.clear();
    users_.clear();
    channels_.clear();
}

void ChatService::OnFrame(ConnectionId id, const ChatFrame& frame) {
    auto it = conns_.find(id);
    // Frames can still turn up for a connection that Refuse has already erased; they are ignored.
    if (it == conns_.end()) return;
    Connection& c = it->second;
    switch (frame.op) {
        case ChatOp::Ping:
            return Send(id, ChatOp::Pong, {});
        case ChatOp::Pong:
            return;
        case ChatOp::Disconnect:
            // Treated like a lost socket, so a connected user's contacts are told. This erases c,
            // which is why the next call uses id.
            OnClosed(id);
            output_.Close(id);
            return;
        case ChatOp::Connect:
            if (c.connected) return Refuse(c, ChatErrorCode::Malformed, "second Connect");
            return HandleConnect(c, frame.body);
        default:
            break;
    }
    // Everything below relies on c.app, c.user and c.userKey, which are set only by a successful
    // Connect.
    if (!c.connected) return Refuse(c, ChatErrorCode::NotConnected, ChatOpName(frame.op));
    switch (frame.op) {
        case ChatOp::Subscribe:
            return HandleSubscribe(c, frame.body);
        case ChatOp::Unsubscribe:
            return HandleUnsubscribe(c, frame.body);
        case ChatOp::Publish:
            return HandlePublish(c, frame.body);
        case ChatOp::SendPrivate:
            return HandlePrivate(c, frame.body);
        case ChatOp::SetStatus:
            return HandleStatus(c, frame.body);
        default:
            return Refuse(c, ChatErrorCode::Malformed, std::string("server-only op ") + ChatOpName(frame.op));
    }
}

// Lengths are counted in bytes, not characters. Empty names are refused.
bool ChatService::ValidName(const std::string& name, size_t maxBytes, bool allowColon) const {
    if (name.empty() || name.size() > maxBytes) return false;
    // Read as unsigned so that the bytes of non-ASCII UTF-8 text, 0x80 and up, pass; as signed
    // chars they would be negative and fail the test against 0x20.
    for (unsigned char ch : name) {
        if (ch < 0x20 || ch == 0x7f) return false;
        if (ch == ':' && !allowColon) return false;
    }
    return true;
}

// Checks the fields, then app and protocol, then the user id, then the token, and closes the
// connection at the first failure. c is filled in only after all of these pass, so a refused
// connection never gets into users_.
void ChatService::HandleConnect(Connection& c, const ValueTable& body) {
    auto* app = FieldString(body, "app");
    auto* version = FieldString(body, "version");
    auto* user = FieldString(body, "user");
    int32_t protocol = 0;
    if (!app || !version || !user || !FieldInt(body, "protocol", protocol))
        return Refuse(c, ChatErrorCode::Malformed, "Connect needs app, version, user and protocol");
    // An empty list accepts any app id that is a valid name.
    auto& ids = config_.appIds;
    // Both end up in the log, so they are held to the same rules as names.
    bool known = ids.empty() || std::find(ids.begin(), ids.end(), *app) != ids.end();
    if (protocol != kChatProtocolVersion || !ValidName(*app, config_.limits.maxUserIdBytes, true) ||
        !ValidName(*version, config_.limits.maxUserIdBytes, true) || !known)
        return Refuse(c, ChatErrorCode::BadApplication, {});
    // A colon would make the "user:peer" private channel names ambiguous.
    if (!ValidName(*user, config_.limits.maxUserIdBytes, false))
        return Refuse(c, ChatErrorCode::BadUserId, {});
    auto* token = FieldString(body, "token");
    // A missing token reaches the hook as an empty string, so the hook decides whether that is
    // enough. Without a hook no token is asked for.
    if (config_.authenticate && !config_.authenticate(*app, *user, token ? *token : std::string()))
        return Refuse(c, ChatErrorCode::AuthFailed, *user);

    std::string userKey = Key(*app, *user);
    // The newest connection of a user id wins: a client that lost its network reconnects at once
    // instead of waiting for the old socket to time out.
    if (auto old = users_.find(userKey); old != users_.end()) {
        // Refuse runs Forget on the old connection, which also removes the user from users_ and
        // from the bus directory. Both are set again below, so this has to come first.
        auto oldConn = conns_.find(old->second);
        if (oldConn != conns_.end()) Refuse(oldConn->second, ChatErrorCode::TakenOver, *user);
    }
    c.connected = true;
    c.app = *app;
    c.user = *user;
    c.userKey = userKey;
    // A new connection starts with a full bucket, so it may send a burst right away.
    c.tokens = config_.limits.burstMessages;
    c.tokensAt = Clock::now();
    users_[userKey] = c.id;
    Log(ChatLogLevel::Info, "user connected: " + c.user + " (app " + c.app + ", version " + *version + ")");
    Send(c.id, ChatOp::ConnectResult, {{"user", Value(c.user)}});
    if (bus_) {
        // Comes after any takeover above, whose Forget reported the user as gone. The login event
        // that follows also comes back to this node, where OnBusEvent drops it by node id, so it
        // doesn't close the connection just made.
        bus_->SetUserHere(userKey, true);
        // The same rule across nodes: a connection of this user on another node gives way.
        PublishToBus("login", {{"app", Value(c.app)}, {"user", Value(c.user)}});
    }
}

// Returns the open channel or loads it from the store; nullptr means the load failed and error
// says why. A new channel has no subscribers yet, so the caller must add one or erase it, because
// channels are otherwise removed only when their last subscriber leaves.
ChatService::Channel* ChatService::OpenChannel(const std::string& app, const std::string& name,
                                               std::string* error) {
    std::string key = Key(app, name);
    auto it = channels_.find(key);
    if (it != channels_.end()) return &it->second;
    std::vector<StoredChatMessage> recent;
    int64_t lastId = 0;
    if (!store_.LoadRecent(app, name, config_.limits.historyPerChannel, recent, lastId, error))
        return nullptr;
    Channel ch;
    ch.app = app;
    ch.name = name;
    ch.lastId = lastId;
    ch.history.assign(std::make_move_iterator(recent.begin()), std::make_move_iterator(recent.end()));
    Channel& opened = channels_.emplace(key, std::move(ch)).first->second;
    // Drops expired entries first, so that only recent traffic is merged into the loaded history.
    // AddToHistory sorts by id and skips duplicates: with 5, 6, 8 loaded and 7, 8 remembered, 7
    // goes in before 8 and the second 8 is ignored.
    ForgetOldElsewhere(Clock::now());
    if (auto it = elsewhere_.find(key); it != elsewhere_.end())
        for (auto& e : it->second) AddToHistory(opened, e.message);
    return &opened;
}

// Adds the message to its channel's queue and the channel's key to elsewhereOrder_, one entry for
// each message. The two must change together, since ForgetOldElsewhere finds the oldest message
// through them.
void ChatService::RememberElsewhere(const std::string& key, const StoredChatMessage& message, size_t bytes) {
    auto now = Clock::now();
    // The caller passes the encoded size of the message; the key, the sender and a flat 64 are
    // added so that many tiny messages still count towards the limit.
    bytes += key.size() + message.sender.size() + 64;
    elsewhere_[key].push_back({now, bytes, message});
    elsewhereOrder_.push_back(key);
    elsewhereBytes_ += bytes;
    ForgetOldElsewhere(now);
}

// Removes messages from the oldest on until the total is within kElsewhereBytes and the oldest one
// left is younger than kElsewhereAge. A message larger than the whole limit is itself removed; the
// loop then ends on the empty order list.
void ChatService::ForgetOldElsewhere(Clock::time_point now) {
    while (!elsewhereOrder_.empty()) {
        // The front key names the channel holding the oldest message, and that message is the
        // front of the channel's queue, because both lists are filled in order of arrival.
        auto it = elsewhere_.find(elsewhereOrder_.front());
        auto& oldest = it->second.front();
        if (elsewhereBytes_ <= kElsewhereBytes && now - oldest.at < kElsewhereAge) break;
        elsewhereBytes_ -= oldest.bytes;
        it->second.pop_front();
        // Empty queues are erased, so a key found in elsewhere_ has at least one message and
        // front() above is valid.
        if (it->second.empty()) elsewhere_.erase(it);
        elsewhereOrder_.pop_front();
    }
}

// key must not refer to an element of c.channels, because the first line erases it there and the
// rest still reads it.
void ChatService::LeaveChannel(Connection& c, const std::string& key) {
    c.channels.erase(key);
    auto it = channels_.find(key);
    if (it == channels_.end()) return;
    it->second.subscribers.erase(c.id);
    // Ends any reference or pointer to this channel. The next subscriber makes OpenChannel load it
    // again.
    if (it->second.subscribers.empty()) channels_.erase(it);  // history stays in the store
}

// Answers with one result for each requested name, in the same order, so one bad name doesn't
// spoil the others. Only a malformed body closes the connection.
void ChatService::HandleSubscribe(Connection& c, const ValueTable& body) {
    auto* list = FieldArray(body, "channels");
    std::vector<std::string> names;
    if (!list || !StringList(*list, names))
        return Refuse(c, ChatErrorCode::Malformed, "Subscribe needs channels");
    int32_t history = 0;
    if (Field(body, "history") && !FieldInt(body, "history", history))
        return Refuse(c, ChatErrorCode::Malformed, "history must be an int");
    // A negative count becomes 0 and a large one is cut to historyPerChannel, so the conversion to
    // size_t can't wrap.
    size_t fetch = static_cast<size_t>(
        std::clamp<int64_t>(history, 0, static_cast<int64_t>(config_.limits.historyPerChannel)));
    const auto& limits = config_.limits;
    // Too long a request is refused as a whole: each name gets TooManyChannels and none is opened.
    bool tooMany = names.size() > limits.maxChannelsPerRequest;

    ValueArray results;
    for (auto& name : names) {
        ValueTable r{{"channel", Value(name)}};
        // Moves r into the results, so each use has to be followed by continue.
        auto refuse = [&](ChatErrorCode code) {
            r["ok"] = Value(false);
            r["error"] = Value(static_cast<int32_t>(code));
            results.emplace_back(std::move(r));
        };
        if (tooMany) {
            refuse(ChatErrorCode::TooManyChannels);
            continue;
        }
        if (!ValidName(name, limits.maxChannelNameBytes, true)) {
            refuse(ChatErrorCode::BadChannelName);
            continue;
        }
        std::string key = Key(c.app, name);
        // Subscribing again is allowed and returns the history again. The limits on channels and
        // subscribers are skipped then, because the user is already counted in both. A name
        // repeated within one request takes this path the second time.
        bool already = c.channels.count(key) > 0;
        if (!already && c.channels.size() >= limits.maxChannelsPerUser) {
            refuse(ChatErrorCode::TooManyChannels);
            continue;
        }
        std::string error;
        Channel* ch = OpenChannel(c.app, name, &error);
        if (!ch) {
            Log(ChatLogLevel::Error, "history of channel " + name + " unavailable: " + error);
            refuse(ChatErrorCode::Unavailable);
            continue;
        }
        if (!already && ch->subscribers.size() >= limits.maxSubscribersPerChannel) {
            // Reached only with a subscriber limit of 0; without it the channel just opened would
            // stay in channels_ with nobody in it.
            if (ch->subscribers.empty()) channels_.erase(key);
            refuse(ChatErrorCode::ChannelFull);
            continue;
        }
        ch->subscribers.insert(c.id);
        c.channels.insert(key);
        ValueArray senders, messages, ids;
        // Picks the newest messages, sent oldest first: with 50 kept and 20 wanted, from is 30 and
        // entries 30 to 49 are sent. With 0 wanted the three lists are present but empty.
        size_t from = ch->history.size() > fetch ? ch->history.size() - fetch : 0;
        for (size_t i = from; i < ch->history.size(); ++i) {
            senders.emplace_back(ch->history[i].sender);
            messages.push_back(ch->history[i].message);
            ids.emplace_back(ch->history[i].id);
        }
        r["ok"] = Value(true);
        r["senders"] = Value(std::move(senders));
        r["messages"] = Value(std::move(messages));
        r["ids"] = Value(std::move(ids));
        results.emplace_back(std::move(r));
    }
    Send(c.id, ChatOp::SubscribeResult, {{"results", Value(std::move(results))}});
}

// Channels the user isn't in are skipped without an error; the reply lists only those really left.
void ChatService::HandleUnsubscribe(Connection& c, const ValueTable& body) {
    auto* list = FieldArray(body, "channels");
    std::vector<std::string> names;
    if (!list || !StringList(*list, names))
        return Refuse(c, ChatErrorCode::Malformed, "Unsubscribe needs channels");
    std::vector<std::string> left;
    for (auto& name : names) {
        std::string key = Key(c.app, name);
        if (!c.channels.count(key)) continue;
        LeaveChannel(c, key);
        left.push_back(name);
    }
    Send(c.id, ChatOp::UnsubscribeResult, {{"channels", Value(ToValueArray(left))}});
}

// Token bucket: tokens grow with the time since the last call, up to burstMessages, and each
// accepted action costs one. At 5 per second with 0.4 left, 0.2 seconds later there are 1.4, so
// the call passes and leaves 0.4.
bool ChatService::TakeToken(Connection& c) {
    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - c.tokensAt).count();
    // Moved forward even when the call is refused; the time earned so far is already in c.tokens,
    // so nothing is lost or counted twice.
    c.tokensAt = now;
    c.tokens = std::min(config_.limits.burstMessages, c.tokens + elapsed * config_.limits.messagesPerSecond);
    if (c.tokens < 1) return false;
    c.tokens -= 1;
    return true;
}

// Sends the error itself, so callers just return on false. The size is tested first, which means
// that a message that is too long costs no token.
bool ChatService::CheckMessage(Connection& c, const Value& message, ChatOp about,
                               const std::string& channel) {
    // The limit is on the encoded value, type information included, not on the length of a text.
    if (net::EncodeValue(message).size() > config_.limits.maxMessageBytes) {
        SendError(c, ChatErrorCode::MessageTooLong, about, channel);
        return false;
    }
    if (!TakeToken(c)) {
        SendError(c, ChatErrorCode::RateLimited, about, channel);
        return false;
    }
    return true;
}

void ChatService::HandlePublish(Connection& c, const ValueTable& body) {
    auto* name = FieldString(body, "channel");
    auto* message = Field(body, "message");
    if (!name || !message) return Refuse(c, ChatErrorCode::Malformed, "Publish needs channel and message");
    // The channel is looked up with the sender's own app, so equal channel names in different apps
    // stay separate.
    auto it = channels_.find(Key(c.app, *name));
    if (it == channels_.end() || !it->second.subscribers.count(c.id))
        return SendError(c, ChatErrorCode::NotSubscribed, ChatOp::Publish, *name);
    if (!CheckMessage(c, *message, ChatOp::Publish, *name)) return;
    Channel& ch = it->second;
    // The sender is always the connection's own user id, whatever the body says.
    // The id is given here, in the order this node sends, so delivery never waits for the store; the
    // bus makes it unique among the nodes sharing the channel.
    int64_t id = bus_ ? bus_->NextMessageId(Key(ch.app, ch.name), ch.lastId) : 0;
    // Ids must grow within a channel. With lastId 41, a bus id of 45 is used as it is, while 40,
    // or the 0 used without a bus, gives 42.
    StoredChatMessage stored{id > ch.lastId ? id : ch.lastId + 1, c.user, *message};
    std::string error;
    if (!store_.Append(ch.app, ch.name, stored, config_.limits.historyPerChannel, &error)) {
        // The message still reaches the channel; a queued store logs a full queue itself, once per run.
        if (!error.empty()) Log(ChatLogLevel::Error, "cannot store message of channel " + ch.name + ": " + error);
    }
    AddToHistory(ch, stored);
    PublishToBus("msg", {{"app", Value(ch.app)},
                         {"channel", Value(ch.name)},
                         {"sender", Value(c.user)},
                         {"message", *message},
                         {"id", Value(stored.id)}});
    auto frame = EncodeChatFrameShared(ChatOp::Messages, {{"channel", Value(ch.name)},
                                                          {"senders", Value(ValueArray{Value(c.user)})},
                                                          {"messages", Value(ValueArray{*message})},
                                                          {"ids", Value(ValueArray{Value(stored.id)})}});
    // The sender is a subscriber too, so it gets its own message back and learns the id from it.
    for (ConnectionId sub : ch.subscribers) output_.Send(sub, frame);
}

// Delivers to a user on this node directly, or through the bus to one elsewhere. Both sides
// remember each other as private peers, which is what later lets status changes reach them without
// a shared channel.
void ChatService::HandlePrivate(Connection& c, const ValueTable& body) {
    auto* target = FieldString(body, "target");
    auto* message = Field(body, "message");
    if (!target || !message)
        return Refuse(c, ChatErrorCode::Malformed, "SendPrivate needs target and message");
    if (!ValidName(*target, config_.limits.maxUserIdBytes, false))
        return SendError(c, ChatErrorCode::BadUserId, ChatOp::SendPrivate);
    std::string targetKey = Key(c.app, *target);
    auto peer = users_.find(targetKey);
    if (peer == users_.end()) {
        if (!bus_) return SendError(c, ChatErrorCode::UserOffline, ChatOp::SendPrivate, *target);
        // Asking Redis costs a round trip on this thread, so it costs the sender a token first.
        if (!CheckMessage(c, *message, ChatOp::SendPrivate, *target)) return;
        if (!bus_->UserElsewhere(targetKey))
            return SendError(c, ChatErrorCode::UserOffline, ChatOp::SendPrivate, *target);
        // The target's node delivers it; the sender's copy comes from here, as for a local target.
        c.privatePeers.insert(targetKey);
        PublishToBus("priv",
                     {{"app", Value(c.app)}, {"sender", Value(c.user)}, {"target", Value(*target)}, {"message", *message}});
        output_.Send(c.id, EncodeChatFrameShared(ChatOp::Private, {{"sender", Value(c.user)},
                                                                   {"target", Value(*target)},
                                                                   {"message", *message}}));
        return;
    }
    if (!CheckMessage(c, *message, ChatOp::SendPrivate, *target)) return;
    // at() relies on users_ naming only live connections: Forget removes the entry before a
    // connection is erased from conns_.
    Connection& t = conns_.at(peer->second);
    c.privatePeers.insert(t.userKey);
    t.privatePeers.insert(c.userKey);
    auto frame = EncodeChatFrameShared(
        ChatOp::Private, {{"sender", Value(c.user)}, {"target", Value(t.user)}, {"message", *message}});
    output_.Send(t.id, frame);
    // A user writing to their own id gets one copy, not two.
    if (t.id != c.id) output_.Send(c.id, frame);
}

// A status without a message clears the earlier message. When the rate limit refuses the change,
// the old status and message stay.
void ChatService::HandleStatus(Connection& c, const ValueTable& body) {
    int32_t status = 0;
    if (!FieldInt(body, "status", status))
        return Refuse(c, ChatErrorCode::Malformed, "SetStatus needs status");
    if (status < kStatusOffline || status > kStatusPlaying)
        return SendError(c, ChatErrorCode::BadStatus, ChatOp::SetStatus);
    auto* message = Field(body, "message");
    if (message && !CheckMessage(c, *message, ChatOp::SetStatus, {})) return;
    // CheckMessage has already taken a token when there is a message, so each change costs exactly
    // one either way.
    if (!message && !TakeToken(c)) return SendError(c, ChatErrorCode::RateLimited, ChatOp::SetStatus);
    c.status = status;
    c.hasStatusMessage = message != nullptr;
    c.statusMessage = message ? *message : Value();
    AnnounceStatus(c);
}

// Tells everyone who shares a channel or a private conversation with c about its current status,
// first through the bus and then on this node. c's channels and peers must still be in place when
// it is called.
void ChatService::AnnounceStatus(Connection& c) {
    if (bus_) {
        ValueArray channels, peers;
        for (auto& key : c.channels)
            if (auto it = channels_.find(key); it != channels_.end()) channels.emplace_back(it->second.name);
        for (auto& key : c.privatePeers) {
            if (peers.size() >= kMaxBusPeers) break;
            // Cuts the app off the key, as the event names it separately: "chess\x1fanna" becomes
            // "anna".
            peers.emplace_back(key.substr(key.find('\x1f') + 1));
        }
        // The real status goes on the bus, invisible included; BusStatus on the receiving node
        // turns it into offline for its clients.
        ValueTable e{{"app", Value(c.app)},
                     {"user", Value(c.user)},
                     {"status", Value(c.status)},
                     {"channels", Value(std::move(channels))},
                     {"peers", Value(std::move(peers))}};
        if (c.hasStatusMessage) e["message"] = c.statusMessage;
        PublishToBus("status", std::move(e));
    }
    // A set, so that someone who shares three channels with the user still gets a single update.
    std::set<ConnectionId> audience;
    for (auto& key : c.channels) {
        auto it = channels_.find(key);
        if (it != channels_.end())
            audience.insert(it->second.subscribers.begin(), it->second.subscribers.end());
    }
    for (auto& key : c.privatePeers) {
        auto it = users_.find(key);
        if (it != users_.end()) audience.insert(it->second);
    }
    audience.erase(c.id);
    if (audience.empty()) return;
    bool invisible = c.status == kStatusInvisible;
    ValueTable body{{"user", Value(c.user)},
                    {"status", Value(invisible ? int32_t(kStatusOffline) : c.status)},
                    {"gotMessage", Value(c.hasStatusMessage && !invisible)}};
    if (c.hasStatusMessage && !invisible) body["message"] = c.statusMessage;
    auto frame = EncodeChatFrameShared(ChatOp::StatusUpdate, std::move(body));
    for (ConnectionId id : audience) output_.Send(id, frame);
}

// Takes the connection out of channels_, users_ and its peers' lists, but leaves it in conns_ for
// the caller to erase. Works before Connect too: userKey is not set then, and no key in users_
// lacks the separator.
void ChatService::Forget(Connection& c) {
    // Loops over a copy because LeaveChannel erases from c.channels.
    for (auto keys = c.channels; auto& key : keys) LeaveChannel(c, key);
    for (auto& key : c.privatePeers) {
        auto it = users_.find(key);
        if (it == users_.end()) continue;
        auto peer = conns_.find(it->second);
        // The id test matters for a user who wrote to themselves: erasing then would change the
        // set this loop is walking.
        if (peer != conns_.end() && peer->second.id != c.id) peer->second.privatePeers.erase(c.userKey);
    }
    c.privatePeers.clear();
    // Only the connection that users_ names may remove the entry; BusLogin depends on this to keep
    // the directory untouched.
    if (auto it = users_.find(c.userKey); it != users_.end() && it->second == c.id) {
        users_.erase(it);
        if (bus_) bus_->SetUserHere(c.userKey, false);
    }
}

// Inserts in id order and returns false only for an id already held. With a limit of 3 and 5, 6, 8
// held, 7 goes in before 8 and pushes out 5, while 6 returns false.
bool ChatService::AddToHistory(Channel& ch, const StoredChatMessage& message) {
    // Another node's message may arrive after a newer one of ours, or twice (history load and bus).
    auto at = std::lower_bound(ch.history.begin(), ch.history.end(), message.id,
                               [](const StoredChatMessage& m, int64_t id) { return m.id < id; });
    if (at != ch.history.end() && at->id == message.id) return false;
    // Older than everything in a full history: it isn't kept, but true still lets BusMessage
    // deliver it.
    if (at == ch.history.begin() && ch.history.size() >= config_.limits.historyPerChannel) return true;
    ch.history.insert(at, message);
    while (ch.history.size() > config_.limits.historyPerChannel) ch.history.pop_front();
    ch.lastId = std::max(ch.lastId, message.id);
    return true;
}

// Does nothing without a bus, so callers needn't check. The node id added here is how OnBusEvent
// recognises this node's own events.
void ChatService::PublishToBus(const char* kind, ValueTable body) {
    if (!bus_) return;
    body["node"] = Value(bus_->NodeId());
    body["kind"] = Value(kind);
    bus_->Publish(net::EncodeValue(Value(std::move(body))));
}

// Checks an event and passes it on by kind. A bad event is logged and dropped, and no client is
// closed for it. The node and app fields are checked here, so the handlers below read "app"
// without testing for null.
void ChatService::OnBusEvent(const std::vector<uint8_t>& payload) {
    std::string why;
    Value decoded;
    net::ValueLimits limits;
    limits.maxTotalElements = 4 * config_.limits.maxChannelsPerUser + 4 * kMaxBusPeers + 4096;
    bool ok = false;
    // Tested before decoding, so an oversized event costs no decoding work.
    if (payload.size() > config_.limits.maxFrameBytes) {
        why = std::to_string(payload.size()) + " bytes";
    } else if (!net::DecodeValue(payload, decoded, &why, limits)) {
        why = "undecodable: " + why;
    } else if (auto* e = decoded.tryGet<ValueTable>(); !e) {
        why = "not a table";
    } else {
        auto* node = FieldString(*e, "node");
        auto* kind = FieldString(*e, "kind");
        auto* app = FieldString(*e, "app");
        if (!node || !kind || !app || node->empty()) {
            why = "no node, kind or app";
        } else if (bus_ && *node == bus_->NodeId()) {
            return;  // our own, already delivered here
        } else if (!ValidName(*app, config_.limits.maxUserIdBytes, true)) {
            why = "bad app";
        } else if (*kind == "msg") {
            ok = BusMessage(*e, why);
        } else if (*kind == "priv") {
            ok = BusPrivate(*e, why);
        } else if (*kind == "status") {
            ok = BusStatus(*e, why);
        } else if (*kind == "login") {
            ok = BusLogin(*e, why);
        } else {
            // Cut to 32 bytes to keep the log line short.
            why = "unknown kind " + kind->substr(0, 32);
        }
    }
    if (!ok) Log(ChatLogLevel::Warning, "dropped an event from the chat bus: " + why);
}

bool ChatService::BusMessage(const ValueTable& e, std::string& why) {
    auto* channel = FieldString(e, "channel");
    auto* sender = FieldString(e, "sender");
    auto* message = Field(e, "message");
    auto* id = Field(e, "id");
    const auto& limits = config_.limits;
    // The comma sets why and then returns false; the handlers below report their errors the same
    // way.
    if (!channel || !sender || !message || !id || !id->is<int64_t>() || id->asLong() <= 0)
        return why = "message needs channel, sender, message and id", false;
    if (!ValidName(*channel, limits.maxChannelNameBytes, true) || !ValidName(*sender, limits.maxUserIdBytes, false))
        return why = "bad channel or sender name", false;
    size_t bytes = net::EncodeValue(*message).size();
    if (bytes > limits.maxMessageBytes) return why = "message too long", false;
    std::string key = Key(*FieldString(e, "app"), *channel);
    StoredChatMessage stored{id->asLong(), *sender, *message};
    // Kept even when the channel is open here, because it may close and be loaded again before the
    // store has this message.
    RememberElsewhere(key, stored, bytes);
    auto it = channels_.find(key);
    if (it == channels_.end()) return true;  // nobody here listens yet
    Channel& ch = it->second;
    // Already in the history, so the subscribers have seen it or got it with their subscription.
    if (!AddToHistory(ch, stored)) return true;
    auto frame = EncodeChatFrameShared(ChatOp::Messages, {{"channel", Value(ch.name)},
                                                          {"senders", Value(ValueArray{Value(*sender)})},
                                                          {"messages", Value(ValueArray{*message})},
                                                          {"ids", Value(ValueArray{*id})}});
    for (ConnectionId sub : ch.subscribers) output_.Send(sub, frame);
    return true;
}

bool ChatService::BusPrivate(const ValueTable& e, std::string& why) {
    auto* sender = FieldString(e, "sender");
    auto* target = FieldString(e, "target");
    auto* message = Field(e, "message");
    const auto& limits = config_.limits;
    if (!sender || !target || !message) return why = "private message needs sender, target and message", false;
    if (!ValidName(*sender, limits.maxUserIdBytes, false) || !ValidName(*target, limits.maxUserIdBytes, false))
        return why = "bad sender or target name", false;
    if (net::EncodeValue(*message).size() > limits.maxMessageBytes) return why = "message too long", false;
    const std::string& app = *FieldString(e, "app");
    auto peer = users_.find(Key(app, *target));
    // Not an error: the event also reaches nodes where the target isn't connected.
    if (peer == users_.end()) return true;  // not ours
    Connection& t = conns_.at(peer->second);
    // Lets BusStatus pass the sender's later status changes on to this user, and names the sender
    // when this user's own status goes out.
    t.privatePeers.insert(Key(app, *sender));
    output_.Send(t.id, EncodeChatFrameShared(ChatOp::Private, {{"sender", Value(*sender)},
                                                               {"target", Value(t.user)},
                                                               {"message", *message}}));
    return true;
}

// The counterpart of AnnounceStatus for a user on another node: builds the audience from this
// node's subscribers and peers.
bool ChatService::BusStatus(const ValueTable& e, std::string& why) {
    auto* user = FieldString(e, "user");
    auto* channels = FieldArray(e, "channels");
    auto* peers = FieldArray(e, "peers");
    auto* message = Field(e, "message");
    int32_t status = 0;
    std::vector<std::string> channelNames, peerNames;
    const auto& limits = config_.limits;
    if (!user || !channels || !peers || !FieldInt(e, "status", status) || !StringList(*channels, channelNames) ||
        !StringList(*peers, peerNames))
        return why = "status needs user, status, channels and peers", false;
    if (!ValidName(*user, limits.maxUserIdBytes, false) || status < kStatusOffline || status > kStatusPlaying)
        return why = "bad user or status", false;
    if (channelNames.size() > limits.maxChannelsPerUser || peerNames.size() > kMaxBusPeers)
        return why = "too many channels or peers", false;
    if (message && net::EncodeValue(*message).size() > limits.maxMessageBytes) return why = "message too long", false;
    const std::string& app = *FieldString(e, "app");
    std::set<ConnectionId> audience;
    for (auto& name : channelNames)
        if (auto it = channels_.find(Key(app, name)); it != channels_.end())
            audience.insert(it->second.subscribers.begin(), it->second.subscribers.end());
    std::string userKey = Key(app, *user);
    for (auto& name : peerNames) {
        auto it = users_.find(Key(app, name));
        if (it == users_.end()) continue;
        // Being named by the event isn't enough; the local user must also have the sender among
        // their private peers.
        if (auto peer = conns_.find(it->second); peer != conns_.end() && peer->second.privatePeers.count(userKey))
            audience.insert(it->second);
    }
    if (audience.empty()) return true;
    bool invisible = status == kStatusInvisible;
    ValueTable body{{"user", Value(*user)},
                    {"status", Value(invisible ? int32_t(kStatusOffline) : status)},
                    {"gotMessage", Value(message != nullptr && !invisible)}};
    if (message && !invisible) body["message"] = *message;
    auto frame = EncodeChatFrameShared(ChatOp::StatusUpdate, std::move(body));
    for (ConnectionId id : audience) output_.Send(id, frame);
    return true;
}

// Closes this node's connection of a user who has just logged in on another one. If the user isn't
// here, there is nothing to do.
bool ChatService::BusLogin(const ValueTable& e, std::string& why) {
    auto* user = FieldString(e, "user");
    if (!user || !ValidName(*user, config_.limits.maxUserIdBytes, false)) return why = "login needs a user", false;
    auto it = users_.find(Key(*FieldString(e, "app"), *user));
    if (it == users_.end()) return true;
    // Looked up before the erase below, which makes it unusable.
    auto conn = conns_.find(it->second);
    if (conn == conns_.end()) return true;
    // Gone from here before Forget runs, so this node does not take the user out of the directory.
    users_.erase(it);
    Refuse(conn->second, ChatErrorCode::TakenOver, *user + " (connected to another node)");
    return true;
}

}  // namespace orva::services::chat
