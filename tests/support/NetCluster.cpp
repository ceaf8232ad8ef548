/*
 * Runs relay nodes and client worlds in one process on a loopback network whose clock moves only
 * when Step advances it. The constructor builds the nodes, then the worlds, and connects the
 * clients last, since a client needs its node's listener. Waiting for a condition, entering a room
 * and settling all go through Step, so their time limits are simulated time. Nodes share a
 * directory when there are several or the test supplies one; the built-in one follows the
 * network's clock, while with a supplied one the directory workers are started on their own.
 */
#include "tests/support/NetCluster.h"

namespace orva::test {

NetCluster::NetCluster(NetClusterOptions options) : options_(options), network_(options.seed) {
    size_t nodeCount = std::max<size_t>(1, options_.nodes);
    room::RoomDirectory* shared = options_.directory;
    if (nodeCount > 1 && !shared) {
        // The directory reads the network's clock, so its sense of time moves with the frames and
        // not with how fast the test runs.
        directory_ =
            std::make_unique<room::MemoryRoomDirectory>([this] { return int64_t(network_.nowMs()); });
        shared = directory_.get();
    }
    nodes_.resize(nodeCount);
    for (size_t k = 0; k < nodeCount; ++k) {
        Node& node = nodes_[k];
        std::string address = NodeAddress(k);
        node.listener = network_.listen(address);
        room::RoomServerConfig config;
        std::string prefix = nodeCount > 1 ? address + ": " : "";
        config.log = [this, prefix](net::LogLevel, const std::string& s) {
            std::lock_guard lock(logMutex_);
            serverLog_.push_back(prefix + s);
        };
        if (shared) {
            room::DirectorySyncConfig dc;
            dc.node.id = "n" + std::to_string(k);
            dc.node.region = "local";
            dc.node.address = address;
            dc.heartbeatMs = options_.heartbeatMs;
            dc.ttlMs = options_.ttlMs;
            dc.maxQueuedJobs = options_.maxQueuedDirectoryJobs;
            dc.log = config.log;
            node.sync = std::make_shared<room::DirectorySync>(*shared, dc);
            // With a stagger of 300 ms, node 2 first beats 600 ms from now. Node 0 is due at once
            // and is pumped below, before its server exists; a node due later gets its first pump
            // from Step.
            node.firstBeatMs = int64_t(network_.nowMs()) + int64_t(k) * options_.heartbeatStaggerMs;
            if (options_.directory)
                node.sync->start();
            else if (node.firstBeatMs <= int64_t(network_.nowMs()))
                node.sync->pump(int64_t(network_.nowMs()));
            config.directory = node.sync;
        }
        node.server = std::make_unique<room::RoomServer>(*node.listener, std::move(config));
    }
    size_t n = options_.worlds;
    // Worlds are added unconnected so that all the clients connect below in the same stretch of
    // frames, not one after another.
    for (size_t i = 0; i < n; ++i) AddWorld(false);
    if (options_.connect) {
        for (size_t i = 0; i < n; ++i)
            client(i).connect(network_.connect(NodeAddress(home_[i]), options_.link, options_.link));
        // The result is not kept: after 20 simulated seconds the constructor returns either way,
        // and a test can ask isConnected().
        StepUntil([&] {
            for (size_t i = 0; i < n; ++i)
                if (!client(i).isConnected()) return false;
            return true;
        });
    }
}

NetCluster::~NetCluster() {
    worlds_.clear();  // sessions close their links before the relay goes
    // Members are destroyed in reverse order of declaration, so the log and its mutex go before
    // nodes_. The workers write to that log, hence they are stopped here, while both still exist.
    for (auto& node : nodes_)
        if (node.sync) node.sync->stop(false);
}

// Sets flags that Step reads, so the change shows from the next frame.
void NetCluster::StopHeartbeat(size_t node, bool serving) {
    nodes_[node].beating = false;
    nodes_[node].serving = serving;
}

// An open link stays as it is; the connector looks home_ up when it is called.
void NetCluster::SetHomeNode(size_t world, size_t node) {
    home_[world] = node;
}

// The index is taken before the world is stored and sets its identity: world 0 is "peer0" with
// nickname and user id "Player1", and its seed is the cluster's seed plus 0.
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
    home_.push_back(index % nodes_.size());
    // Dials the address it is handed, unlike the session's connector below, which ignores its
    // argument and goes to the world's home node.
    cc.connectTo = [this](const std::string& address) {
        return network_.connect(address, options_.link, options_.link);
    };
    net::NetworkSession::Of(w).Attach(w, std::make_unique<net::RoomClient>(cc));
    net::NetworkSession::Of(w).setConnector([this, index](const std::string&) {
        return network_.connect(NodeAddress(home_[index]), options_.link, options_.link);
    });
    // SetTemplateFactory reaches the worlds that exist when it is called; this passes the same
    // factory on to later ones.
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
        auto now = static_cast<int64_t>(network_.nowMs());
        for (auto& node : nodes_) {
            // A frame of 1/60 s moves the clock by about 16.7 ms, and all nodes get the same
            // whole-millisecond time. Each node's directory work is pumped before its server
            // updates.
            if (node.sync && node.beating && now >= node.firstBeatMs) node.sync->pump(now);
            if (node.serving) node.server->update(now);
        }
        for (auto& w : worlds_) w->Frame(options_.frameSeconds);
    }
}

// The condition is tested before each frame, so one that already holds costs no time, and once
// more after the last frame. The default 20 s is about 1200 frames of 1/60 s.
bool NetCluster::StepUntil(const std::function<bool()>& done, float timeoutSeconds) {
    for (float t = 0; t < timeoutSeconds; t += options_.frameSeconds) {
        if (done()) return true;
        Step();
    }
    return done();
}

bool NetCluster::EnterRoom(const std::string& name) {
    client(0).createRoom(name, {});
    // World 0 must be inside before the others ask to join, so that there is a room to find. The
    // others then enter one at a time, in index order.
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
    // At 60 frames a second this is about 18 frames on a good link and 240 on a slow one, which
    // leaves time for lost packets to be sent again.
    Step(static_cast<int>((slow ? 4.0f : 0.3f) / options_.frameSeconds));
}

}  // namespace orva::test
