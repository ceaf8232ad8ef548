#include "tests/support/NetCluster.h"

namespace orva::test {

NetCluster::NetCluster(NetClusterOptions options) : options_(options), network_(options.seed) {
    listener_ = network_.listen("relay");
    room::RoomServerConfig config;
    config.log = [this](net::LogLevel, const std::string& s) { serverLog_.push_back(s); };
    server_ = std::make_unique<room::RoomServer>(*listener_, std::move(config));
    size_t n = options_.worlds;
    for (size_t i = 0; i < n; ++i) AddWorld(false);
    if (options_.connect) {
        for (size_t i = 0; i < n; ++i)
            client(i).connect(network_.connect("relay", options_.link, options_.link));
        StepUntil([&] {
            for (size_t i = 0; i < n; ++i)
                if (!client(i).isConnected()) return false;
            return true;
        });
    }
}

NetCluster::~NetCluster() {
    worlds_.clear();  // sessions close their links before the relay goes
}

engine::World& NetCluster::AddWorld(bool connect) {
    size_t index = worlds_.size();
    engine::WorldOptions wo;
    wo.name = "peer" + std::to_string(index);
    wo.seed = options_.seed + index;
    wo.logToStderr = false;
    worlds_.push_back(std::make_unique<engine::World>(wo));
    engine::World& w = *worlds_.back();
    net::ClientConfig cc;
    cc.appVersion = options_.appVersion;
    cc.nickName = "Player" + std::to_string(index + 1);
    cc.userId = cc.nickName;
    cc.clockMs = [this] { return network_.nowMs(); };
    net::NetworkSession::Of(w).Attach(w, std::make_unique<net::RoomClient>(cc));
    net::NetworkSession::Of(w).setConnector(
        [this](const std::string&) { return network_.connect("relay", options_.link, options_.link); });
    if (factory_) net::NetworkSession::Of(w).setTemplateFactory(factory_);
    if (connect) {
        session(index).ConnectUsingSettings();
        StepUntil([&] { return client(index).isConnected(); });
    }
    return w;
}

void NetCluster::SetTemplateFactory(net::NetworkSession::TemplateFactory factory) {
    factory_ = std::move(factory);
    for (size_t i = 0; i < worlds_.size(); ++i) session(i).setTemplateFactory(factory_);
}

void NetCluster::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        network_.advance(options_.frameSeconds * 1000.0);
        server_->update(static_cast<int64_t>(network_.nowMs()));
        for (auto& w : worlds_) w->Frame(options_.frameSeconds);
    }
}

bool NetCluster::StepUntil(const std::function<bool()>& done, float timeoutSeconds) {
    for (float t = 0; t < timeoutSeconds; t += options_.frameSeconds) {
        if (done()) return true;
        Step();
    }
    return done();
}

bool NetCluster::EnterRoom(const std::string& name) {
    client(0).createRoom(name, {});
    if (!StepUntil([&] { return client(0).inRoom(); })) return false;
    for (size_t i = 1; i < size(); ++i) {
        client(i).joinRoom(name);
        if (!StepUntil([&] { return client(i).inRoom(); })) return false;
    }
    Settle();
    return true;
}

void NetCluster::Settle() {
    bool slow =
        options_.link.latencyMs > 0 || options_.link.lossPercent > 0 || options_.link.reorderPercent > 0;
    Step(static_cast<int>((slow ? 4.0f : 0.3f) / options_.frameSeconds));
}

}  // namespace orva::test
