// ChatServer.h -- the chat service on a TCP port: one thread polls every socket and feeds ChatService.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/chat/ChatHistoryWriter.h"
#include "services/chat/ChatService.h"
#include "services/chat/RedisChatBus.h"

namespace orva::services::chat {

struct ChatServerConfig {
    std::string bindHost = "127.0.0.1";
    int port = 0;              // 0 picks a free port; Port() tells which
    // History: a SQLite file (one node), a postgresql:// URI (history shared by the nodes of a
    // cluster), or empty to keep it in memory only.
    std::string databasePath;
    // Messages waiting for the history's database, in bytes; past it they are delivered but not stored.
    size_t historyQueueBytes = ChatHistoryWriterConfig().maxQueueBytes;
    // redis://host:port shared by the chat nodes of a cluster (needs a postgresql:// history); empty
    // leaves the node alone.
    std::string redisUrl;
    std::string redisPassword;  // AUTH for that server; never logged
    std::string nodeId;  // this node's name on the bus; empty picks a random one
    ChatServiceConfig service;
};

// Start() binds and begins serving on its own thread; Stop() tells every client and joins.
// Used by orva-server and, on loopback, by the game's embedded services and by tests.
class ChatServer {
  public:
    explicit ChatServer(ChatServerConfig config);
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    bool Start(std::string* error);
    void Stop();
    bool Running() const { return running_; }
    int Port() const { return port_; }
    const std::string& BindHost() const { return config_.bindHost; }
    // Listening to the other nodes (always false without a redis url).
    bool BusSubscribed() const;
    // The history writer's figures (all zero before Start); safe from any thread.
    ChatHistoryStats HistoryStats() const;

  private:
    class Loop;
    ChatServerConfig config_;
    std::unique_ptr<ChatHistoryStore> store_, reader_;  // the writer's connection and the chat thread's
    std::unique_ptr<ChatHistoryWriter> writer_;
    mutable std::mutex writerMutex_;  // HistoryStats() against Start and Stop
    std::unique_ptr<Loop> loop_;
    std::unique_ptr<RedisChatBus> bus_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    int port_ = 0;
};

}  // namespace orva::services::chat
