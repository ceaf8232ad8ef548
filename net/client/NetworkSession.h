// NetworkSession.h -- one world's room client, hooked into its frame, with the world's networked objects.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/core/World.h"
#include "net/client/NetworkView.h"
#include "net/client/RoomClient.h"

namespace orva::net {

// Lives in the world (World::Static), so every simulated device has its own client and objects.
// Frame hooks: receive before input, dispatch once per frame (the game's update manager calls
// DispatchIncoming; otherwise the session does so after the components' Update), stream and send
// after LateUpdate.
class NetworkSession : public ObjectCallbacks {
  public:
    NetworkSession() = default;
    ~NetworkSession() override;

    static NetworkSession& Of(engine::World& world) { return world.Static<NetworkSession>(); }
    // The current world's session; nullptr when no world is current or it has none attached.
    static NetworkSession* Current();

    // Gives the world its client and hooks the frame; the client may already be connected or offline.
    void Attach(engine::World& world, std::unique_ptr<RoomClient> client);
    bool attached() const { return client_ != nullptr; }
    RoomClient& client() { return *client_; }
    engine::World& world() { return *world_; }

    // Opens a transport to the relay of a region; the application installs it (UDP to a server, or
    // the loopback link of an embedded relay).
    using Connector = std::function<std::unique_ptr<Transport>(const std::string& region)>;
    void setConnector(Connector c) { connector_ = std::move(c); }
    const Connector& connector() const { return connector_; }
    // Connects the client with its settings (application version, region, user id); false when
    // already connected or no connector is installed.
    bool ConnectUsingSettings();

    // Builds an object from a template name; the assets layer installs the real one.
    using TemplateFactory =
        std::function<engine::GameObject*(engine::World&, const std::string& templateName)>;
    void setTemplateFactory(TemplateFactory f) { factory_ = std::move(f); }

    // Creates the object here and on every peer; nullptr (logged) when not in a room or no template.
    engine::GameObject* Instantiate(const std::string& templateName, engine::Vector3 position,
                                    engine::Quaternion rotation, const ValueArray& data = {},
                                    bool roomObject = false);
    // Destroys a networked object here and on every peer; only its owner or the master may.
    bool Destroy(engine::GameObject* go);
    NetworkView* Find(int32_t viewId) const;

    void DispatchIncoming();
    // The remote call being run, for handlers that need its sender or time; nullptr outside one.
    const RpcInfo* currentRpc() const { return currentRpc_; }

    float serializationRateHz = 10;  // how often owned objects write their streams
    float sendRateHz = 30;           // how often pending messages leave as datagrams (0: every frame)

    // ObjectCallbacks
    void onInstantiate(const InstantiateInfo& info) override;
    void onDestroy(int32_t viewId) override;
    void onRpc(const RpcInfo& info) override;
    void onState(int32_t viewId, int32_t sender, const Bytes& data) override;

  private:
    friend class NetworkView;
    void Register(NetworkView* view);
    void Unregister(NetworkView* view);
    void SendStates();
    void Detach();
    void log(engine::LogLevel level, const std::string& text);
    // Logs a refused remote call at most once per second per sender, view and method.
    void WarnRefused(const RpcInfo& call, reflect::RpcAuthority declared);

    engine::World* world_ = nullptr;
    std::unique_ptr<RoomClient> client_;
    TemplateFactory factory_;
    Connector connector_;
    std::map<int32_t, engine::Handle<NetworkView>> views_;
    std::vector<engine::SystemId> systems_;
    bool dispatchedThisFrame_ = false;
    double nextStreamAt_ = 0;
    double nextSendAt_ = 0;
    const RpcInfo* currentRpc_ = nullptr;
    // Last warning time per (sender, view, method), and how many were held back since; bounded.
    struct RefusalLog {
        double lastAt = 0;
        int suppressed = 0;
    };
    std::map<std::tuple<int32_t, int32_t, std::string>, RefusalLog> refusals_;
};

}  // namespace orva::net
