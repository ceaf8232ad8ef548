// EmbeddedChat.h -- where the lobby chat of `orva sim` / `orva play` talks: a chat service started in
// this process on loopback when no server is configured, otherwise the server's chat port.
#pragma once

#include <memory>
#include <string>

namespace orva::services::chat {
class ChatServer;
}

namespace orva::app {

class EmbeddedChat {
  public:
    EmbeddedChat();
    ~EmbeddedChat();  // stops an embedded service
    // Starts the service on 127.0.0.1 (a free port, history in memory). False with `error` set.
    bool Start(std::string* error);
    // Uses a remote service instead.
    void UseServer(const std::string& host, int port);
    // Points the lobby chat of the current world at the service.
    void Apply() const;

    const std::string& host() const { return host_; }
    int port() const { return port_; }

  private:
    std::unique_ptr<services::chat::ChatServer> server_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
};

}  // namespace orva::app
