/*
 * Runs a chat connection over one non-blocking TCP socket, driven by repeated calls to Service.
 * Connect starts the attempt, FinishConnect sends the login frame, and ReadAll cuts incoming bytes
 * into frames that Handle turns into channel updates and listener calls. Outgoing frames collect
 * in out_ until Flush writes them. Listener calls run inside these methods and may disconnect or
 * reconnect, so code that goes on afterwards compares connection_ with the number it saw before.
 * Disconnect and Lost both end in CloseSocket, which changes that number.
 */
#include "net/chat/ChatClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orva::net::chat {

namespace {
constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;  // unsent requests beyond this are refused
}

const char* ChatStateName(ChatState state) {
    switch (state) {
        case ChatState::Uninitialized:
            return "Uninitialized";
        case ChatState::ConnectingToNameServer:
            return "ConnectingToNameServer";
        case ChatState::ConnectedToNameServer:
            return "ConnectedToNameServer";
        case ChatState::Authenticating:
            return "Authenticating";
        case ChatState::Authenticated:
            return "Authenticated";
        case ChatState::DisconnectingFromNameServer:
            return "DisconnectingFromNameServer";
        case ChatState::ConnectingToFrontEnd:
            return "ConnectingToFrontEnd";
        case ChatState::ConnectedToFrontEnd:
            return "ConnectedToFrontEnd";
        case ChatState::DisconnectingFromFrontEnd:
            return "DisconnectingFromFrontEnd";
        case ChatState::QueuedComingFromFrontEnd:
            return "QueuedComingFromFrontEnd";
        case ChatState::Disconnecting:
            return "Disconnecting";
        case ChatState::Disconnected:
            return "Disconnected";
    }
    return "?";
}

const char* ChatDisconnectCauseName(ChatDisconnectCause cause) {
    switch (cause) {
        case ChatDisconnectCause::None:
            return "None";
        case ChatDisconnectCause::DisconnectByClientLogic:
            return "DisconnectByClientLogic";
        case ChatDisconnectCause::DisconnectByServer:
            return "DisconnectByServer";
        case ChatDisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case ChatDisconnectCause::ServerTimeout:
            return "ServerTimeout";
        case ChatDisconnectCause::ConnectionLost:
            return "ConnectionLost";
        case ChatDisconnectCause::ProtocolError:
            return "ProtocolError";
    }
    return "?";
}

// The decoder reads config_, not the parameter, which has been moved from by then; config_ must
// therefore be declared before decoder_.
ChatClient::ChatClient(ChatListener& listener, ChatClientConfig config)
    : listener_(listener), config_(std::move(config)), decoder_(config_.maxFrameBytes) {}

// Closes without a goodbye frame and without calling the listener.
ChatClient::~ChatClient() {
    CloseSocket();
}

void ChatClient::SetState(ChatState state) {
    if (state_ == state) return;
    // Stored before the callback so that a listener asking for the state sees the new one. The
    // callback may call back into the client, so state_ and fd_ can differ once this returns.
    state_ = state;
    listener_.OnChatStateChange(state);
}

void ChatClient::CloseSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Tells running loops that their connection is over. Comparing fd_ would not do, since the
    // system can give a new socket the same number.
    ++connection_;
    out_.clear();
    outOffset_ = 0;
    // A new decoder drops a half-received frame, which would otherwise be joined to the next
    // connection's first bytes.
    decoder_ = ChatFrameDecoder(config_.maxFrameBytes);
}

// True means the attempt has begun, not that it succeeded; the outcome comes through Service and
// the listener. Name resolution happens in this call and blocks until it is done. A refusal
// because of an existing connection leaves that connection alone, while the other failures go
// through Lost and so reach OnDisconnected.
bool ChatClient::Connect(const std::string& appId, const std::string& appVersion,
                         const ChatAuthValues& auth) {
    if (fd_ >= 0) {
        Debug(ChatDebugLevel::Error, "Connect called while a connection exists; disconnect first");
        return false;
    }
    appId_ = appId;
    appVersion_ = appVersion;
    userId_ = auth.userId;
    token_ = auth.token;
    cause_ = ChatDisconnectCause::None;
    // Subscriptions do not outlive a connection, so neither do the channels' stored messages.
    publicChannels_.clear();
    privateChannels_.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name needs looking up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string port = std::to_string(config_.port);
    if (int rc = ::getaddrinfo(config_.host.c_str(), port.c_str(), &hints, &res); rc != 0) {
        Lost(ChatDisconnectCause::ConnectFailed, "cannot resolve " + config_.host + ": " + gai_strerror(rc));
        return false;
    }
    // Takes the first address whose attempt succeeds or is under way; an address that fails at
    // once gives way to the next.
    for (addrinfo* a = res; a && fd_ < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // EINPROGRESS is the normal answer of a non-blocking socket; FinishConnect learns how the
        // attempt ended.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(res);
    if (fd_ < 0) {
        Lost(ChatDisconnectCause::ConnectFailed, "cannot connect to " + config_.host + ":" + port);
        return false;
    }
    // Without this, small frames could be held back while earlier data awaits acknowledgement.
    int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    connectStarted_ = Clock::now();
    SetState(ChatState::ConnectingToFrontEnd);
    return true;
}

void ChatClient::FinishConnect() {
    pollfd p{fd_, POLLOUT, 0};
    // Asks without waiting. A socket that is not yet writable is still connecting, and the next
    // Service call asks again until connectTimeoutMs has passed.
    if (::poll(&p, 1, 0) <= 0) {
        if (Clock::now() - connectStarted_ > std::chrono::milliseconds(config_.connectTimeoutMs))
            Lost(ChatDisconnectCause::ConnectFailed, "connection attempt timed out");
        return;
    }
    // Writable means just that the attempt is over; SO_ERROR tells success (0) from failure.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0)
        return Lost(ChatDisconnectCause::ConnectFailed, std::string("cannot connect: ") + std::strerror(err));
    // Starts the silence clock, or Service would measure the server timeout from an older moment.
    lastReceived_ = Clock::now();
    SetState(ChatState::Authenticating);
    ValueTable body{{"app", Value(appId_)},
                    {"version", Value(appVersion_)},
                    {"user", Value(userId_)},
                    {"protocol", Value(kChatProtocolVersion)}};
    if (!token_.empty()) body["token"] = Value(token_);
    Queue(EncodeChatFrame(ChatOp::Connect, std::move(body)));
}

// Must be called regularly: connecting, receiving, pinging and sending of queued requests all
// happen here. It does not wait for the network.
void ChatClient::Service() {
    if (fd_ < 0) return;
    // A callback may disconnect, or even connect anew; the old connection's work stops then.
    uint64_t connection = connection_;
    if (state_ == ChatState::ConnectingToFrontEnd) {
        FinishConnect();
        // Reading from a socket that is still connecting would fail and be taken for a lost
        // connection.
        if (connection_ != connection || state_ == ChatState::ConnectingToFrontEnd) return;
    }
    // Reading comes before the timeout test, so data that arrived during a long gap between calls
    // still counts as a sign of life.
    ReadAll();
    if (connection_ != connection) return;
    auto now = Clock::now();
    if (now - lastReceived_ > std::chrono::milliseconds(config_.serverTimeoutMs))
        return Lost(ChatDisconnectCause::ServerTimeout, "nothing heard from the chat server");
    // A ping is needed just when nothing else has been queued for a while, as other frames show
    // life too.
    if (out_.empty() && now - lastSent_ > std::chrono::milliseconds(config_.pingIntervalMs))
        Queue(EncodeChatFrame(ChatOp::Ping, {}));
    // Last, so that answers and requests queued by callbacks during this call leave with it.
    Flush();
}

// Reads until the socket has nothing more. A chunk may end inside a frame or hold several, so the
// decoder keeps the remainder for the next chunk.
void ChatClient::ReadAll() {
    uint64_t connection = connection_;
    uint8_t buf[16 * 1024];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        // Zero bytes is the orderly end of the stream; the frames of earlier chunks have been
        // handled by now.
        if (n == 0) return Lost(ChatDisconnectCause::ConnectionLost, "the chat server closed the connection");
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return Lost(ChatDisconnectCause::ConnectionLost,
                        std::string("chat connection: ") + std::strerror(errno));
        }
        // Data of any kind restarts the server timeout, even part of a frame.
        lastReceived_ = Clock::now();
        decoder_.Append(buf, static_cast<size_t>(n));
        std::vector<uint8_t> body;
        std::string error;
        // Checked before each frame because Handle may have closed the connection, and decoder_
        // then belongs to no connection or to a new one.
        while (connection_ == connection) {
            auto r = decoder_.Next(body, &error);
            if (r == ChatFrameDecoder::Result::NeedMore) break;
            ChatFrame frame;
            // After a framing error body is not decoded. Either failure ends the connection,
            // because the position of the next frame can no longer be relied on.
            if (r == ChatFrameDecoder::Result::Error ||
                !DecodeChatFrame(body.data(), body.size(), frame, &error))
                return Lost(ChatDisconnectCause::ProtocolError, "bad frame from the chat server: " + error);
            Handle(frame);
        }
        if (connection_ != connection) return;
    }
}

// Appends without a size check, so login, ping and pong frames are not held up by the limit in
// Request. lastSent_ is the time of queueing, not of the actual send.
void ChatClient::Queue(const std::vector<uint8_t>& frame) {
    out_.insert(out_.end(), frame.begin(), frame.end());
    lastSent_ = Clock::now();
}

// The socket may take part of the data: with 1000 bytes queued and 600 accepted, outOffset_
// becomes 600 and a later call sends the other 400. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE, which would end the process by default.
void ChatClient::Flush() {
    while (fd_ >= 0 && outOffset_ < out_.size()) {
        ssize_t n =
            ::send(fd_, out_.data() + outOffset_, out_.size() - outOffset_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return Lost(ChatDisconnectCause::ConnectionLost,
                        std::string("chat connection: ") + std::strerror(errno));
        }
        outOffset_ += static_cast<size_t>(n);
    }
    // The buffer is emptied once all of it is sent, which avoids shifting the remainder after
    // every partial send.
    if (outOffset_ == out_.size()) {
        out_.clear();
        outOffset_ = 0;
    }
}

// True means queued; a refusal by the server arrives later as an error frame or inside a result.
bool ChatClient::Request(ChatOp op, ValueTable body) {
    if (!CanChat()) {
        Debug(ChatDebugLevel::Error,
              std::string(ChatOpName(op)) + " refused: not connected (state " + ChatStateName(state_) + ")");
        return false;
    }
    // Bytes before outOffset_ are already sent and do not count. The test runs before the new
    // frame is added, so the queue may pass the limit by that frame.
    if (out_.size() - outOffset_ > kMaxQueuedBytes) {
        Debug(ChatDebugLevel::Error, std::string(ChatOpName(op)) + " refused: send queue full");
        return false;
    }
    Queue(EncodeChatFrame(op, std::move(body)));
    return true;
}

void ChatClient::Disconnect(ChatDisconnectCause cause) {
    // Without a socket there is nothing to end, so a call after the connection has gone makes no
    // second round of callbacks.
    if (fd_ < 0) return;
    // Read before SetState replaces state_; a socket that is still connecting cannot carry a
    // goodbye.
    bool socketUp = state_ != ChatState::ConnectingToFrontEnd;
    SetState(ChatState::Disconnecting);
    if (socketUp && fd_ >= 0) {
        // Best effort, one try: the server also notices the closed socket.
        Queue(EncodeChatFrame(ChatOp::Disconnect, {}));
        // Sending starts at outOffset_, so requests still waiting go out ahead of the goodbye, as
        // far as the socket takes them.
        [[maybe_unused]] auto n =
            ::send(fd_, out_.data() + outOffset_, out_.size() - outOffset_, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    CloseSocket();
    cause_ = cause;
    SetState(ChatState::Disconnected);
    listener_.OnDisconnected();
}

// The end for failures and for a server's disconnect; it sends no goodbye. The socket is closed
// and cause_ set before the callbacks, so a listener can read the cause and call Connect from
// OnDisconnected.
void ChatClient::Lost(ChatDisconnectCause cause, const std::string& why) {
    Debug(ChatDebugLevel::Error, why);
    CloseSocket();
    cause_ = cause;
    SetState(ChatState::Disconnected);
    listener_.OnDisconnected();
}

// The channel is not created here but when the server's result arrives. A negative history count
// is sent as 0.
bool ChatClient::Subscribe(const std::vector<std::string>& channels, int messagesFromHistory) {
    if (channels.empty()) return false;
    return Request(ChatOp::Subscribe,
                   {{"channels", Value(ToValueArray(channels))},
                    {"history", Value(int32_t(messagesFromHistory < 0 ? 0 : messagesFromHistory))}});
}

// The channels stay readable until the server confirms; Handle removes them then.
bool ChatClient::Unsubscribe(const std::vector<std::string>& channels) {
    if (channels.empty()) return false;
    return Request(ChatOp::Unsubscribe, {{"channels", Value(ToValueArray(channels))}});
}

// Stores nothing locally; the channel's messages change when frames arrive from the server.
bool ChatClient::PublishMessage(const std::string& channel, const Value& message) {
    return Request(ChatOp::Publish, {{"channel", Value(channel)}, {"message", message}});
}

bool ChatClient::SendPrivateMessage(const std::string& target, const Value& message, bool forwardAsWebhook) {
    return Request(ChatOp::SendPrivate,
                   {{"target", Value(target)}, {"message", message}, {"webhook", Value(forwardAsWebhook)}});
}

bool ChatClient::SetOnlineStatus(int status) {
    // The message key is left out here, which differs on the wire from the other overload sending
    // a null message.
    return Request(ChatOp::SetStatus, {{"status", Value(int32_t(status))}});
}

bool ChatClient::SetOnlineStatus(int status, const Value& message) {
    return Request(ChatOp::SetStatus, {{"status", Value(int32_t(status))}, {"message", message}});
}

// The pointer goes into the map: adding other channels leaves it valid, but unsubscribing a public
// channel or calling Connect again destroys what it points to.
ChatChannel* ChatClient::TryGetChannel(const std::string& name, bool isPrivate) {
    auto& map = isPrivate ? privateChannels_ : publicChannels_;
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

ChatChannel& ChatClient::Channel(std::map<std::string, ChatChannel>& map, const std::string& name,
                                 bool isPrivate) {
    auto it = map.find(name);
    if (it == map.end())
        it = map.emplace(name, ChatChannel(name, isPrivate, config_.maxMessagesPerChannel)).first;
    return it->second;
}

void ChatClient::Handle(const ChatFrame& frame) {
    switch (frame.op) {
        case ChatOp::ConnectResult:
            // Taken over before OnConnected, since the server's form of the name may differ from
            // the one sent and HandlePrivate builds channel names from it.
            if (auto* user = FieldString(frame.body, "user")) userId_ = *user;
            SetState(ChatState::ConnectedToFrontEnd);
            listener_.OnConnected();
            return;
        case ChatOp::SubscribeResult:
            return HandleSubscribeResult(frame.body);
        case ChatOp::UnsubscribeResult: {
            std::vector<std::string> names;
            auto* list = FieldArray(frame.body, "channels");
            if (!list || !StringList(*list, names))
                return Debug(ChatDebugLevel::Warning, "bad unsubscribe result");
            // Removed before the callback, so the listener no longer finds these channels.
            for (auto& n : names) publicChannels_.erase(n);
            listener_.OnUnsubscribed(names);
            return;
        }
        case ChatOp::Messages:
            return HandleMessages(frame.body);
        case ChatOp::Private:
            return HandlePrivate(frame.body);
        case ChatOp::StatusUpdate:
            return HandleStatus(frame.body);
        case ChatOp::Error:
            return HandleError(frame.body, false);
        case ChatOp::Disconnect:
            return HandleError(frame.body, true);
        case ChatOp::Ping:
            // Queued directly, without the state check in Request; the Flush that ends Service
            // sends it.
            return Queue(EncodeChatFrame(ChatOp::Pong, {}));
        case ChatOp::Pong:
            return;
        default:
            // A readable frame with an op that a client does not expect is reported and skipped;
            // the connection goes on.
            return Debug(ChatDebugLevel::Warning, std::string("unexpected frame ") + ChatOpName(frame.op));
    }
}

// Works in two passes: it first stores the history of all channels, then calls the listener,
// OnSubscribed before the messages. The histories are copies, so they stay valid if a callback
// changes or clears the channels.
void ChatClient::HandleSubscribeResult(const ValueTable& body) {
    auto* results = FieldArray(body, "results");
    if (!results) return Debug(ChatDebugLevel::Warning, "bad subscribe result");
    std::vector<std::string> names;
    std::vector<bool> oks;
    struct History {
        std::string channel;
        std::vector<std::string> senders;
        std::vector<Value> messages;
    };
    std::vector<History> histories;
    uint64_t connection = connection_;
    for (auto& entry : *results) {
        auto* r = entry.tryGet<ValueTable>();
        auto* name = r ? FieldString(*r, "channel") : nullptr;
        // Skipped before either list grows, which keeps names and oks the same length.
        if (!name) continue;
        bool ok = false;
        FieldBool(*r, "ok", ok);
        names.push_back(*name);
        oks.push_back(ok);
        if (!ok) {
            int32_t code = 0;
            FieldInt(*r, "error", code);
            Debug(ChatDebugLevel::Warning,
                  "subscribing to " + *name + " refused: " + ChatErrorText(static_cast<ChatErrorCode>(code)));
            continue;
        }
        ChatChannel& ch = Channel(publicChannels_, *name, false);
        auto* senders = FieldArray(*r, "senders");
        auto* messages = FieldArray(*r, "messages");
        auto* ids = FieldArray(*r, "ids");
        // The three arrays are matched by index. If they do not fit together, the channel still
        // counts as subscribed, but without history.
        if (!senders || !messages || !ids || senders->size() != messages->size() ||
            ids->size() != messages->size())
            continue;
        History h{*name, {}, {}};
        for (size_t i = 0; i < messages->size(); ++i) {
            auto* sender = (*senders)[i].tryGet<std::string>();
            int64_t id = (*ids)[i].asLong();
            // With 7 as the last stored id, the ids 6, 7 and 8 add just the message with 8. Add
            // raises the last id as it goes, so the entries must come in ascending order. An id
            // that is no number reads as 0 and is skipped.
            if (!sender || id <= ch.LastMessageId()) continue;  // already stored from an earlier subscription
            ch.Add(*sender, (*messages)[i], id);
            h.senders.push_back(*sender);
            h.messages.push_back((*messages)[i]);
        }
        if (!h.messages.empty()) histories.push_back(std::move(h));
    }
    listener_.OnSubscribed(names, oks);
    for (auto& h : histories) {
        // OnSubscribed or an earlier OnGetMessages may have ended the connection, and its
        // remaining history is then not delivered.
        if (connection_ != connection) return;
        listener_.OnGetMessages(h.channel, h.senders, h.messages);
    }
}

// The ids are optional here: a message without one is stored with id 0, which leaves the channel's
// last id unchanged.
void ChatClient::HandleMessages(const ValueTable& body) {
    auto* name = FieldString(body, "channel");
    auto* senders = FieldArray(body, "senders");
    auto* messages = FieldArray(body, "messages");
    auto* ids = FieldArray(body, "ids");
    std::vector<std::string> senderList;
    if (!name || !senders || !messages || !StringList(*senders, senderList) ||
        senderList.size() != messages->size())
        return Debug(ChatDebugLevel::Warning, "bad messages frame");
    ChatChannel* ch = TryGetPublicChannel(*name);
    if (!ch) return;  // left the channel while this was on its way
    for (size_t i = 0; i < messages->size(); ++i)
        ch->Add(senderList[i], (*messages)[i], ids && i < ids->size() ? (*ids)[i].asLong() : 0);
    // The listener gets the whole batch even if the channel kept less: with a bound of 2 and 3
    // messages, the channel holds the last 2 and the listener sees 3.
    listener_.OnGetMessages(*name, senderList, *messages);
}

// The server's frame names both sides, and the channel is named after the other one. For user "a",
// a message from "b" and one's own message to "b" both land in the channel for "a" and "b".
void ChatClient::HandlePrivate(const ValueTable& body) {
    auto* sender = FieldString(body, "sender");
    auto* target = FieldString(body, "target");
    auto* message = Field(body, "message");
    if (!sender || !target || !message) return Debug(ChatDebugLevel::Warning, "bad private message frame");
    // Each side names the channel after itself first.
    std::string channel = PrivateChannelName(userId_, *sender == userId_ ? *target : *sender);
    Channel(privateChannels_, channel, true).Add(*sender, *message);
    listener_.OnPrivateMessage(*sender, *message, channel);
}

void ChatClient::HandleStatus(const ValueTable& body) {
    auto* user = FieldString(body, "user");
    int32_t status = 0;
    bool gotMessage = false;
    // User and status are required; a missing message is passed on as null, with gotMessage handed
    // over separately.
    if (!user || !FieldInt(body, "status", status)) return Debug(ChatDebugLevel::Warning, "bad status frame");
    FieldBool(body, "gotMessage", gotMessage);
    auto* message = Field(body, "message");
    listener_.OnStatusUpdate(*user, status, gotMessage, message ? *message : Value());
}

void ChatClient::HandleError(const ValueTable& body, bool fatal) {
    int32_t code = 0;
    FieldInt(body, "code", code);
    std::string text = ChatErrorText(static_cast<ChatErrorCode>(code));
    // The number is checked before the cast so that just known ops are named; a value that is no
    // number reads as 0 and is left out.
    if (auto* about = Field(body, "about"); about && about->asInt() >= 1 && about->asInt() <= kChatOpLast)
        text += std::string(" (") + ChatOpName(static_cast<ChatOp>(about->asInt())) + ")";
    if (auto* channel = FieldString(body, "channel")) text += ": " + *channel;
    // Lost closes the socket, and ReadAll stops when it sees the changed connection number. A
    // non-fatal error is merely reported.
    if (fatal) return Lost(ChatDisconnectCause::DisconnectByServer, "chat server disconnected: " + text);
    Debug(ChatDebugLevel::Warning, "chat server refused: " + text);
}

}  // namespace orva::net::chat
