// RoomClient.cpp -- the connection and the frame: connecting, receiving, dispatching and flushing.
// What the relay says is applied in RoomClientApply.cpp; requests are in RoomClientRequests.cpp.
#include "net/client/RoomClient.h"

#include <chrono>
#include <cmath>

#include "net/RoomSchema.h"

namespace orva::net {

namespace {

// Batch limits used by send(): a batch goes out before another message would take it past its
// channel's limit.
constexpr size_t kOutReliableFrameBytes = 16 * 1024;
constexpr size_t kOutUnreliableFrameBytes = 1100;

// A steady clock never runs backwards, so changes to the system time do not disturb ping
// intervals.
double SteadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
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
    // Pings send their time relative to this, so it fits the int32 ClientTime.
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
    // After an online disconnect() or a failure the state changes only when the queued Bye is
    // dispatched, so a new connect() is refused until then.
    if (state_ != ClientState::Disconnected || offline_ || !transport) return false;
    transport_ = std::move(transport);
    // Nothing is sent yet; receive() sends Hello once the transport reports Connected.
    state_ = ClientState::Connecting;
    lastError_ = ErrorCode::Ok;
    lastErrorText_.clear();
    bestRttMs_ = -1;
    srttMs_ = -1, rttVarMs_ = 0, pingMs_ = 0;
    pendingJoin_.reset();
    redirecting_ = false;
    redirectHops_ = 0;
    return true;
}

void RoomClient::disconnect() {
    if (offline_) {
        offline_ = false;
        // The transport came from the in-process relay, so it is closed before the relay is
        // destroyed. Offline mode ends at once: the queue is dropped and no onDisconnected call is
        // queued.
        closeConnection();
        offlineRelay_.reset();
        incoming_.clear();
        resetRoom();
        state_ = ClientState::Disconnected;
        return;
    }
    if (!transport_) return;
    // Sends requests still batched, which closeConnection() would discard.
    flush();
    closeConnection();
    lastError_ = ErrorCode::Ok;  // Ok tells callbacks the client asked for it
    lastErrorText_ = "disconnected by the client";
    // A local marker, not a relay message. It queues behind messages already received, so those
    // are delivered before the room is reset and onDisconnected runs.
    incoming_.push_back({Message(Op::Bye), true});
}

void RoomClient::closeConnection() {
    if (!transport_) return;
    transport_->disconnect(kServerPeer);
    transport_->flush();
    transport_.reset();
    // Leftover batches must not go out on the next connection.
    out_[0].clear();
    out_[1].clear();
}

void RoomClient::fail(ErrorCode code, const std::string& reason) {
    log(LogLevel::Error, "room client: " + reason);
    // Stored before the marker is queued, because dispatchIncoming() reports these values to the
    // callbacks.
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
        // connect() refuses while offline_ is set, so the flag is set only afterwards. On failure
        // the new relay is released again.
        if (!connect(offlineRelay_->connect())) return offlineRelay_.reset(), false;
        offline_ = true;
        // The relay is in this process: Hello and Welcome are exchanged now, so the client is
        // connected on return as a client with no relay at all would be.
        for (int i = 0; i < 8 && !welcomed(); ++i) {
            // Each pass lets the relay answer what was flushed before; eight passes bound the
            // wait.
            offlineRelay_->service(now());
            receive();
            flush();
        }
        // Welcome is only seen in the queue here, not applied; the next dispatch still processes
        // it.
        if (welcomed()) state_ = ClientState::ConnectedToMaster;
        return true;
    }
    disconnect();
    return true;
}

// ---- the frame ----------------------------------------------------------------------------------

void RoomClient::service() {
    // Receiving comes first so callbacks see this frame's messages, and flushing last so requests
    // they make leave in the same frame.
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
                // After a redirect, a client with no configured user id presents the id it already
                // holds, so the next node sees the same user.
                hello.set(Key::ProtocolVersion, Value(kProtocolVersion))
                    .set(Key::AppVersion, Value(config_.appVersion))
                    .set(Key::Region, Value(config_.region))
                    .set(Key::UserId, Value(redirecting_ && config_.userId.empty() ? userId_ : config_.userId))
                    .set(Key::NickName, Value(config_.nickName));
                send(hello);
                // Sent at once rather than left in the batch until the end of the frame.
                flush();
                break;
            }
            case TransportEvent::Kind::Disconnected:
                // An error recorded earlier is kept; only an unexplained loss becomes a time-out.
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
                // Without a valid frame the message boundaries are unknown, so the whole
                // connection fails.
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
                // The queue grows while dispatching is paused. The check follows a whole frame, so
                // the limit can be passed by up to one frame's messages before the connection
                // fails.
                if (incoming_.size() > config_.maxQueuedMessages)
                    return fail(ErrorCode::ProtocolError, "incoming queue overflow");
                break;
            }
        }
    }
}

void RoomClient::dispatchIncoming() {
    // The flag is tested before each message, so a callback that pauses the queue leaves the rest
    // for a later call.
    while (queueRunning_ && !incoming_.empty()) {
        // Taken off the queue before it is applied, because a callback may call disconnect(),
        // which adds to or clears the queue.
        Incoming in = std::move(incoming_.front());
        incoming_.pop_front();
        if (in.disconnected) {
            if (offline_) continue;
            // Losing the connection during a redirected join also fails that join, so its caller
            // hears of it before onDisconnected.
            if (state_ == ClientState::Joining && pendingJoin_ && (redirecting_ || redirectHops_ > 0)) {
                redirecting_ = false;
                failJoin(pendingJoin_->op, lastError_ == ErrorCode::Ok ? ErrorCode::Timeout : lastError_,
                         "lost the room's node " + redirectAddress_ + ": " + lastErrorText_);
            }
            resetRoom();
            // Set before the callbacks run, so they see the client as disconnected.
            state_ = ClientState::Disconnected;
            each(connection_, [&](ConnectionCallbacks& c) { c.onDisconnected(lastError_, lastErrorText_); });
            continue;
        }
        apply(in.message);
    }
    // Null entries are removed only after the loop, since erasing shifts the lists that callbacks
    // are called from.
    compactCallbacks();
}

void RoomClient::flush() {
    if (!transport_) return;
    // Pings wait until the handshake is over, and an interval of 0 or less turns them off.
    if (isConnected() && config_.pingIntervalMs > 0 && now() - lastPingAtMs_ >= config_.pingIntervalMs) {
        lastPingAtMs_ = now();
        Message ping(Op::Ping);
        // With the epoch at 10000 and the clock at 12500, ClientTime is 2500.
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

// True means the message was batched, not that it was sent; flush() or a full batch sends it.
bool RoomClient::send(const Message& m, Channel ch) {
    if (!transport_) return false;
    if (redirecting_ && m.op != Op::Hello) return false;  // the next node hears Hello first
    auto bytes = EncodeMessage(m);
    // Checked here so an oversized message costs only itself and the caller learns of it at once.
    if (bytes.size() > RelayInboundLimits(limits_).maxMessageBytes) {
        log(LogLevel::Error, std::string("room client: ") + OpName(m.op) + " of " +
                                 std::to_string(bytes.size()) +
                                 " bytes not sent: larger than the relay accepts");
        return false;
    }
    auto& out = out_[static_cast<int>(ch)];
    size_t limit = ch == Channel::Reliable ? kOutReliableFrameBytes : kOutUnreliableFrameBytes;
    ++traffic_.messagesOut;
    // With 16000 bytes batched on the reliable channel, a 380-byte message makes 16385, over
    // 16384, so the batch goes first. The empty test lets a message larger than the limit travel
    // in a frame of its own.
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

}  // namespace orva::net
