// LobbyChatController.h -- the lobby chat's behaviour (commands, channel display, client callbacks)
// behind a small view interface, so the vg_LobbyChat component only binds it to its scene widgets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/chat/LobbyChatView.h"
#include "net/chat/ChatClient.h"
#include "net/chat/ChatDefaults.h"

namespace orva::game {

// Where the chat service is and which application id it serves (empty: no lobby chat). The
// defaults are the shipped ones, so the lobby chat works against a default orva-server.
struct LobbyChatSettings {
    std::string appId = net::chat::kDefaultChatAppId;
    net::chat::ChatClientConfig client;
};

class LobbyChatController : public net::chat::ChatListener {
  public:
    LobbyChatController(LobbyChatView& view, LobbyChatSettings settings);
    ~LobbyChatController() override;

    // ---- called by the lobby ----
    // Creates a new client and connects it as `nickName`; nothing when no application id is set.
    void Connect(const std::string& version, const std::string& nickName);
    void Disconnect();
    bool isConnected() const;
    // A client exists and is connecting or connected: a second Connect would tear that connection down.
    bool hasLiveClient() const;
    // Per frame: services the client; the state label shows exactly while ShowState is set.
    void Service();

    // ---- the panel's send path ----
    void SendChatMessage(const std::string& inputLine);
    void ShowChannel(const std::string& channelName);
    void PostHelpToCurrentChannel();

    static const std::string HelpText;

    // Designer settings (fields of vg_LobbyChat).
    std::vector<std::string> ChannelsToJoinOnConnect = net::chat::kDefaultChatChannels;
    int HistoryLengthToFetch = net::chat::kDefaultChatHistoryLength;
    std::string selectedChannelName;
    bool ShowState = true;
    int TestLength = 2048;
    net::Bytes testBytes = net::Bytes(2048, 0);

    net::chat::ChatClient* chatClient() const { return chatClient_.get(); }
    const LobbyChatSettings& Settings() const { return settings_; }
    // Takes effect at the next Connect.
    void SetSettings(LobbyChatSettings settings) { settings_ = std::move(settings); }

    // ---- chat client callbacks ----
    void DebugReturn(net::chat::ChatDebugLevel level, const std::string& message) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnChatStateChange(net::chat::ChatState state) override;
    void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override;
    void OnUnsubscribed(const std::vector<std::string>& channels) override;
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<net::Value>& messages) override;
    void OnPrivateMessage(const std::string& sender, const net::Value& message,
                          const std::string& channelName) override;
    void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                        const net::Value& message) override;

  private:
    bool InPrivateMode() const;
    void RunCommand(const std::string& word, const std::string& argument, bool privateMode);
    void Invalid(const std::string& word);

    LobbyChatView& view_;
    LobbyChatSettings settings_;
    std::string nickName_;
    std::unique_ptr<net::chat::ChatClient> chatClient_;
};

// Upper-cases ASCII letters, as the channel label shows names.
std::string ToUpperAscii(const std::string& text);

}  // namespace orva::game
