// ChatClient.h -- the chat client the game's lobby uses: one TCP connection to the chat service,
// serviced once per frame on the caller's thread; listener callbacks run inside Service().
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/ChatProtocol.h"
#include "net/Value.h"
#include "net/chat/ChatChannel.h"
#include "net/chat/ChatDefaults.h"

namespace orva::net::chat {

// Connection states; the names are shown to the player as they are.
enum class ChatState {
    Uninitialized,
    ConnectingToNameServer,
    ConnectedToNameServer,
    Authenticating,
    Authenticated,
    DisconnectingFromNameServer,
    ConnectingToFrontEnd,
    ConnectedToFrontEnd,
    DisconnectingFromFrontEnd,
    QueuedComingFromFrontEnd,
    Disconnecting,
    Disconnected,
};
const char* ChatStateName(ChatState state);

enum class ChatDisconnectCause {
    None,
    DisconnectByClientLogic,  // the game chose to disconnect
    DisconnectByServer,       // the server closed the connection (see the debug output for why)
    ConnectFailed,
    ServerTimeout,
    ConnectionLost,
    ProtocolError,
};
const char* ChatDisconnectCauseName(ChatDisconnectCause cause);

enum class ChatDebugLevel { Error, Warning, Info };

// User statuses, as the lobby's "\state" command numbers them.
enum ChatUserStatus : int32_t {
    kChatOffline = 0,
    kChatInvisible = 1,
    kChatOnline = 2,
    kChatAway = 3,
    kChatDoNotDisturb = 4,
    kChatLookingForGroup = 5,
    kChatPlaying = 6,
};

struct ChatAuthValues {
    std::string userId;
    std::string token;  // checked by the service when it is configured to
};

class ChatListener {
  public:
    virtual ~ChatListener() = default;
    virtual void DebugReturn(ChatDebugLevel level, const std::string& message) = 0;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnChatStateChange(ChatState state) = 0;
    virtual void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) = 0;
    virtual void OnUnsubscribed(const std::vector<std::string>& channels) = 0;
    virtual void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                               const std::vector<Value>& messages) = 0;
    virtual void OnPrivateMessage(const std::string& sender, const Value& message,
                                  const std::string& channelName) = 0;
    virtual void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                                const Value& message) = 0;
    virtual void OnUserSubscribed(const std::string&, const std::string&) {}
    virtual void OnUserUnsubscribed(const std::string&, const std::string&) {}
};

struct ChatClientConfig {
    std::string host = "127.0.0.1";
    int port = kDefaultChatPort;
    size_t maxFrameBytes = 8 * 1024 * 1024;  // subscribe results carry history
    size_t maxMessagesPerChannel = 500;
    int connectTimeoutMs = 10000;
    int pingIntervalMs = 5000;    // keeps the server's idle time-out away while connected
    int serverTimeoutMs = 30000;  // nothing heard for this long: the connection is lost
};

class ChatClient {
  public:
    ChatClient(ChatListener& listener, ChatClientConfig config = {});
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // Connection. Connect starts the attempt; Service() finishes it and delivers every callback.
    bool Connect(const std::string& appId, const std::string& appVersion, const ChatAuthValues& auth);
    void Service();
    void Disconnect(ChatDisconnectCause cause = ChatDisconnectCause::DisconnectByClientLogic);
    ChatState State() const { return state_; }
    bool CanChat() const { return state_ == ChatState::ConnectedToFrontEnd; }
    ChatDisconnectCause DisconnectedCause() const { return cause_; }
    const std::string& UserId() const { return userId_; }
    const std::string& AppId() const { return appId_; }

    // Requests; false (and a debug message) when not connected. Answers arrive as callbacks.
    bool Subscribe(const std::vector<std::string>& channels, int messagesFromHistory = 0);
    bool Unsubscribe(const std::vector<std::string>& channels);
    bool PublishMessage(const std::string& channel, const Value& message);
    bool SendPrivateMessage(const std::string& target, const Value& message, bool forwardAsWebhook = false);
    bool SetOnlineStatus(int status);
    bool SetOnlineStatus(int status, const Value& message);

    // Stored channels.
    ChatChannel* TryGetChannel(const std::string& name, bool isPrivate);
    ChatChannel* TryGetPublicChannel(const std::string& name) { return TryGetChannel(name, false); }
    ChatChannel* TryGetPrivateChannel(const std::string& name) { return TryGetChannel(name, true); }
    const std::map<std::string, ChatChannel>& PublicChannels() const { return publicChannels_; }
    const std::map<std::string, ChatChannel>& PrivateChannels() const { return privateChannels_; }
    bool RemovePrivateChannel(const std::string& name) { return privateChannels_.erase(name) > 0; }

  private:
    using Clock = std::chrono::steady_clock;
    void SetState(ChatState state);
    void Debug(ChatDebugLevel level, const std::string& text) { listener_.DebugReturn(level, text); }
    bool Request(ChatOp op, ValueTable body);
    void Queue(const std::vector<uint8_t>& frame);
    void FinishConnect();
    void ReadAll();
    void Flush();
    void Handle(const ChatFrame& frame);
    void HandleSubscribeResult(const ValueTable& body);
    void HandleMessages(const ValueTable& body);
    void HandlePrivate(const ValueTable& body);
    void HandleStatus(const ValueTable& body);
    void HandleError(const ValueTable& body, bool fatal);
    void Lost(ChatDisconnectCause cause, const std::string& why);
    void CloseSocket();
    ChatChannel& Channel(std::map<std::string, ChatChannel>& map, const std::string& name, bool isPrivate);

    ChatListener& listener_;
    ChatClientConfig config_;
    ChatState state_ = ChatState::Uninitialized;
    ChatDisconnectCause cause_ = ChatDisconnectCause::None;
    std::string appId_, appVersion_, userId_, token_;
    int fd_ = -1;
    uint64_t connection_ = 0;  // bumped whenever the socket closes, so stale work can tell
    ChatFrameDecoder decoder_;
    std::vector<uint8_t> out_;
    size_t outOffset_ = 0;
    Clock::time_point connectStarted_, lastReceived_, lastSent_;
    std::map<std::string, ChatChannel> publicChannels_;
    std::map<std::string, ChatChannel> privateChannels_;
};

}  // namespace orva::net::chat
