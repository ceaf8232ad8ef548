// ChatService.h -- the chat service's rules (users, channels, history, private messages, status, limits),
// independent of sockets: the server feeds it decoded frames and it answers through ChatOutput.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/ChatProtocol.h"
#include "services/chat/ChatBus.h"
#include "services/chat/ChatHistoryStore.h"

namespace orva::services::chat {

using ConnectionId = uint64_t;
using Clock = std::chrono::steady_clock;

enum class ChatLogLevel { Info, Warning, Error };
using ChatLogFn = std::function<void(ChatLogLevel, const std::string&)>;

struct ChatLimits {
    size_t maxMessageBytes = 8 * 1024;  // encoded size of one message value
    double messagesPerSecond = 10;      // publish + private, per user
    double burstMessages = 20;
    size_t maxChannelsPerUser = 32;
    size_t maxChannelsPerRequest = 32;
    size_t historyPerChannel = 100;  // kept, and the most a subscriber may fetch
    size_t maxSubscribersPerChannel = 5000;
    size_t maxChannelNameBytes = 64;
    size_t maxUserIdBytes = 64;
    size_t maxFrameBytes = 64 * 1024;              // incoming frames
    size_t maxPendingSendBytes = 8 * 1024 * 1024;  // a reader this far behind is dropped
    size_t maxConnections = 10000;
    int idleTimeoutMs = 60000;   // no frame for this long closes the connection
    int loginTimeoutMs = 10000;  // a connection that has not connected by then is closed
};

struct ChatServiceConfig {
    std::vector<std::string> appIds;  // accepted application ids; empty accepts any
    ChatLimits limits;
    // Checks the user id a client claims; unset accepts any well-formed id.
    std::function<bool(const std::string& app, const std::string& user, const std::string& token)>
        authenticate;
    ChatLogFn log;
};

// Where the service's answers go. Close() is final: the service has already forgotten the
// connection, and what was sent before it is still delivered.
class ChatOutput {
  public:
    virtual ~ChatOutput() = default;
    virtual void Send(ConnectionId id, const net::chat::SharedBytes& frame) = 0;
    virtual void Close(ConnectionId id) = 0;
};

// User statuses as clients send them; Invisible is shown to others as Offline.
enum ChatUserStatus : int32_t {
    kStatusOffline = 0,
    kStatusInvisible = 1,
    kStatusOnline = 2,
    kStatusAway = 3,
    kStatusDoNotDisturb = 4,
    kStatusLookingForGroup = 5,
    kStatusPlaying = 6,
};

class ChatService {
  public:
    ChatService(ChatServiceConfig config, ChatHistoryStore& store, ChatOutput& output);

    // Connection events from the transport, all on one thread.
    void OnOpen(ConnectionId id);
    void OnFrame(ConnectionId id, const net::chat::ChatFrame& frame);
    void OnMalformed(ConnectionId id, const std::string& reason);  // refuses and closes
    void OnIdle(ConnectionId id);                                  // refuses and closes
    void OnClosed(ConnectionId id);                                // the peer went away
    void CloseAll(net::chat::ChatErrorCode reason);

    // Joins the service to the other nodes of a cluster (not owned; unset, the node is alone).
    void SetBus(ChatBus* bus) { bus_ = bus; }
    // An event another node published, as read from the bus: checked like client input, and a bad one
    // is logged and dropped.
    void OnBusEvent(const std::vector<uint8_t>& payload);

    size_t ConnectionCount() const { return conns_.size(); }
    bool IsLoggedIn(ConnectionId id) const {
        auto it = conns_.find(id);
        return it != conns_.end() && it->second.connected;
    }
    size_t ChannelCount() const { return channels_.size(); }
    const ChatServiceConfig& Config() const { return config_; }

  private:
    struct Connection {
        ConnectionId id = 0;
        bool connected = false;
        std::string app, user, userKey;
        std::set<std::string> channels;      // channel keys
        std::set<std::string> privatePeers;  // user keys this user exchanged private messages with
        int32_t status = kStatusOffline;
        bool hasStatusMessage = false;
        net::Value statusMessage;
        double tokens = 0;
        Clock::time_point tokensAt;
    };
    struct Channel {
        std::string app, name;
        std::set<ConnectionId> subscribers;  // ordered, so fan-out order is stable
        std::deque<StoredChatMessage> history;
        int64_t lastId = 0;
    };

    void Log(ChatLogLevel level, const std::string& text) const;
    void SendError(Connection& c, net::chat::ChatErrorCode code, net::chat::ChatOp about,
                   const std::string& channel = {});
    void Refuse(Connection& c, net::chat::ChatErrorCode code, const std::string& detail);
    void Send(ConnectionId id, net::chat::ChatOp op, net::ValueTable body);

    void HandleConnect(Connection& c, const net::ValueTable& body);
    void HandleSubscribe(Connection& c, const net::ValueTable& body);
    void HandleUnsubscribe(Connection& c, const net::ValueTable& body);
    void HandlePublish(Connection& c, const net::ValueTable& body);
    void HandlePrivate(Connection& c, const net::ValueTable& body);
    void HandleStatus(Connection& c, const net::ValueTable& body);

    bool ValidName(const std::string& name, size_t maxBytes, bool allowColon) const;
    bool CheckMessage(Connection& c, const net::Value& message, net::chat::ChatOp about,
                      const std::string& channel);
    bool TakeToken(Connection& c);
    Channel* OpenChannel(const std::string& app, const std::string& name, std::string* error);
    void LeaveChannel(Connection& c, const std::string& key);
    void AnnounceStatus(Connection& c);
    void Forget(Connection& c);  // removes every trace of the connection except the entry itself
    // Keeps a channel's history in id order without repeats; false when the message was already there.
    bool AddToHistory(Channel& ch, const StoredChatMessage& message);
    void PublishToBus(const char* kind, net::ValueTable body);
    bool BusMessage(const net::ValueTable& e, std::string& why);
    bool BusPrivate(const net::ValueTable& e, std::string& why);
    bool BusStatus(const net::ValueTable& e, std::string& why);
    bool BusLogin(const net::ValueTable& e, std::string& why);

    ChatServiceConfig config_;
    ChatHistoryStore& store_;
    ChatOutput& output_;
    ChatBus* bus_ = nullptr;
    std::unordered_map<ConnectionId, Connection> conns_;
    std::unordered_map<std::string, ConnectionId> users_;  // user key -> its one live connection
    std::unordered_map<std::string, Channel> channels_;    // channel key -> channel with subscribers
    // Other nodes' recent messages: their writers may not have stored them yet when a channel opens
    // here, so an opening channel adds them to what the store has. Bounded in age and bytes.
    void RememberElsewhere(const std::string& key, const StoredChatMessage& message, size_t bytes);
    void ForgetOldElsewhere(Clock::time_point now);
    struct Elsewhere {
        Clock::time_point at;
        size_t bytes = 0;
        StoredChatMessage message;
    };
    std::unordered_map<std::string, std::deque<Elsewhere>> elsewhere_;  // channel key -> oldest first
    std::deque<std::string> elsewhereOrder_;                            // keys in arrival order
    size_t elsewhereBytes_ = 0;
};

}  // namespace orva::services::chat
