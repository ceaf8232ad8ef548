// ChatModule.cpp -- runs the chat service inside orva-server.
#include <cstdio>

#include "apps/server/ServerConfig.h"
#include "apps/server/ServerOptions.h"
#include "services/chat/ChatServer.h"
#include "services/chat/ChatToken.h"

namespace orva::server {

namespace {

using services::chat::ChatLimits;
using services::chat::ChatServer;
using services::chat::ChatServerConfig;

// Reads the "chat" section of the config file; unknown keys are ignored, wrong types are errors.
bool ReadChatConfig(const ServerOptions& o, ChatServerConfig& c, std::string* error) {
    const auto& s = o.section("chat");
    try {
        c.bindHost = o.bindHost;
        c.port = o.chatPort;
        std::string database = s.value("database", std::string("chat.db"));
        // A PostgreSQL URL is used as it stands; any other value is a file name that DataPath
        // resolves, chat.db when the key is absent.
        c.databasePath = IsPostgresUrl(database) ? database : DataPath(o, database);
        c.redisUrl = s.value("redis", std::string());
        c.redisPassword = s.value("redisPassword", std::string());
        c.nodeId = s.value("nodeId", std::string());
        // Passing the field's current value as the fallback keeps the default set in
        // ChatServerConfig when the key is absent. The limits below work the same way, so their
        // defaults live in one place.
        c.historyQueueBytes = s.value("historyQueueBytes", c.historyQueueBytes);
        c.service.appIds = s.value("appIds", std::vector<std::string>{});
        // With a secret set, a user id counts only with a token signed by it (see ChatToken.h).
        std::string secret = s.value("tokenSecret", std::string());
        // Without a secret the callback stays unset. The lambda holds its own copy of the secret
        // because it is stored in the config and called long after this function has returned.
        if (!secret.empty())
            c.service.authenticate = [secret](const std::string& app, const std::string& user,
                                              const std::string& token) {
                return services::chat::CheckChatToken(secret, app, user, token);
            };
        // A reference into c, so the assignments below land in the config that the caller gets.
        ChatLimits& l = c.service.limits;
        l.maxMessageBytes = s.value("maxMessageBytes", l.maxMessageBytes);
        l.messagesPerSecond = s.value("messagesPerSecond", l.messagesPerSecond);
        l.burstMessages = s.value("burstMessages", l.burstMessages);
        l.maxChannelsPerUser = s.value("maxChannelsPerUser", l.maxChannelsPerUser);
        l.historyPerChannel = s.value("historyPerChannel", l.historyPerChannel);
        l.maxSubscribersPerChannel = s.value("maxSubscribersPerChannel", l.maxSubscribersPerChannel);
        l.maxConnections = s.value("maxConnections", l.maxConnections);
        l.idleTimeoutMs = s.value("idleTimeoutMs", l.idleTimeoutMs);
        l.loginTimeoutMs = s.value("loginTimeoutMs", l.loginTimeoutMs);
    } catch (const std::exception& e) {
        *error = std::string("chat config: ") + e.what();
        return false;
    }
    return true;
}

// Runs the chat server through the module interface: start() turns the options into a config and
// hands it to a new server, and metrics() reports on its message history. Only a reference to the
// options is kept, so they must outlive the module. stop() stops the server but keeps the object,
// which is released with the module.
class ChatModule : public ServerModule {
  public:
    explicit ChatModule(const ServerOptions& options) : options_(options) {}
    const char* name() const override { return "chat"; }

    bool start(std::string* error) override {
        ChatServerConfig config;
        // A value of the wrong type in the config ends the start here, before a server exists, so
        // stop() and metrics() then have nothing to do.
        if (!ReadChatConfig(options_, config, error)) return false;
        server_ = std::make_unique<ChatServer>(std::move(config));
        if (!server_->Start(error)) return false;
        // Host and port are read back from the running server, not from the config, so the line
        // shows what the server itself reports.
        std::printf("chat: listening on tcp %s:%d\n", server_->BindHost().c_str(), server_->Port());
        return true;
    }

    void stop() override {
        if (server_) server_->Stop();
    }

    void metrics(std::string& out) const override {
        if (!server_) return;
        // Fetched once so that all the figures below come from the same reading.
        auto h = server_->HistoryStats();
        // Appends one metric with its HELP and TYPE lines. std::to_string writes a double with six
        // decimals, so 12 comes out as 12.000000, which the Prometheus text format accepts.
        auto metric = [&](const char* type, const char* name, const char* help, double v) {
            out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
                   name + " " + std::to_string(v) + "\n";
        };
        metric("gauge", "orva_chat_history_queued_messages", "Messages waiting to be stored.",
               double(h.queuedMessages));
        metric("gauge", "orva_chat_history_queued_bytes", "Bytes of messages waiting to be stored.",
               double(h.queuedBytes));
        metric("counter", "orva_chat_history_written_total", "Messages stored.", double(h.written));
        metric("counter", "orva_chat_history_batches_total", "Transactions that stored messages.",
               double(h.batches));
        // Built by hand because the two reasons are labelled series of one metric and share a
        // single HELP and TYPE header; calling the helper twice would repeat that header.
        out += "# HELP orva_chat_history_lost_total Messages delivered but not stored, by reason.\n"
               "# TYPE orva_chat_history_lost_total counter\n"
               "orva_chat_history_lost_total{reason=\"queue_full\"} " + std::to_string(h.dropped) + "\n"
               "orva_chat_history_lost_total{reason=\"database\"} " + std::to_string(h.failed) + "\n";
        metric("counter", "orva_chat_history_renumbered_total",
               "Messages stored under another id than delivered (another node used it first).",
               double(h.renumbered));
    }

  private:
    const ServerOptions& options_;
    std::unique_ptr<ChatServer> server_;
};

}  // namespace

// The module refers to the options passed here, so the caller has to keep them alive as long as
// the module.
std::unique_ptr<ServerModule> MakeChatModule(const ServerOptions& options) {
    return std::make_unique<ChatModule>(options);
}

}  // namespace orva::server
