/*
 * Holds the host and port of a chat service, either one started in this process or a remote one,
 * and copies them into the lobby chat's settings. Start or UseServer must come before Apply, which
 * passes on whatever is set at that moment.
 */
#include "apps/orva/EmbeddedChat.h"

#include <cstdio>

#include "game/chat/vg_LobbyChat.h"
#include "services/chat/ChatServer.h"

namespace orva::app {

EmbeddedChat::EmbeddedChat() = default;

EmbeddedChat::~EmbeddedChat() {
    if (server_) server_->Stop();
}

bool EmbeddedChat::Start(std::string* error) {
    services::chat::ChatServerConfig config;
    config.bindHost = "127.0.0.1";
    // Port 0 lets the system pick a free one; Port() gives the real number after the start.
    config.port = 0;
    // The service's own lines would drown the run's report; only its problems are shown.
    config.service.log = [](services::chat::ChatLogLevel level, const std::string& text) {
        if (level != services::chat::ChatLogLevel::Info)
            std::fprintf(stderr, "chat service: %s\n", text.c_str());
    };
    // Kept local until it has started, so a failure leaves the members unchanged.
    auto server = std::make_unique<services::chat::ChatServer>(config);
    if (!server->Start(error)) return false;
    host_ = config.bindHost;
    port_ = server->Port();
    server_ = std::move(server);
    return true;
}

void EmbeddedChat::UseServer(const std::string& host, int port) {
    host_ = host;
    port_ = port;
}

void EmbeddedChat::Apply() const {
    game::LobbyChatSettings& settings = game::vg_LobbyChat::ServiceSettings();
    settings.client.host = host_;
    settings.client.port = port_;
}

}  // namespace orva::app
