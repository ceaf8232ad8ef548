/*
 * Runs one or more room servers over a simulated network inside the process. Clients get their
 * transports from Connect or ConnectTo, and nothing here runs by itself: Step moves the shared
 * clock and then updates each node. With several nodes, a shared in-memory directory links them,
 * and redirects are counted from their log lines.
 */
#include "apps/orva/EmbeddedRelay.h"

#include <cstdio>

#include "services/room/DirectorySync.h"
#include "services/room/MemoryRoomDirectory.h"
#include "services/room/RoomServer.h"

namespace orva::app {

namespace {
// Gives relay, relay1, relay2 and so on; ConnectTo looks nodes up by these names.
std::string NodeAddress(size_t i) {
    return i == 0 ? "relay" : "relay" + std::to_string(i);
}
}  // namespace

// Members are destroyed in reverse order, so the server goes before the listener it works on.
struct EmbeddedRelay::Node {
    std::string address;
    std::unique_ptr<net::Transport> listener;
    std::shared_ptr<room::DirectorySync> sync;
    std::unique_ptr<room::RoomServer> server;
};

// Zero or negative nodes count as one. The directory exists only for two or more, and its clock is
// the network's simulated time, so it agrees with the times given to pump and update.
EmbeddedRelay::EmbeddedRelay(uint64_t seed, int nodes) : network_(seed) {
    size_t count = size_t(std::max(1, nodes));
    if (count > 1) {
        directory_ =
            std::make_unique<room::MemoryRoomDirectory>([this] { return int64_t(network_.nowMs()); });
        std::printf("relay: %zu nodes in one region, sharing a directory\n", count);
    }
    for (size_t i = 0; i < count; ++i) {
        auto node = std::make_unique<Node>();
        node->address = NodeAddress(i);
        node->listener = network_.listen(node->address);
        room::RoomServerConfig config;
        if (directory_) {
            std::string name = "node n" + std::to_string(i);
            // A run shows where its clients were sent; every other line of the relays stays quiet.
            config.log = [this, name](net::LogLevel, const std::string& text) {
                // The count depends on this exact wording in the log text.
                if (text.find(" redirected to node ") == std::string::npos) return;
                ++redirects_;
                std::printf("relay: %s: %s\n", name.c_str(), text.c_str());
            };
            room::DirectorySyncConfig dc;
            dc.node.id = "n" + std::to_string(i);
            dc.node.region = "local";
            dc.node.address = node->address;
            node->sync = std::make_shared<room::DirectorySync>(*directory_, dc);
            // Pumped once before the server is built, without waiting for the first Step.
            node->sync->pump(int64_t(network_.nowMs()));
            config.directory = node->sync;
        } else {
            config.log = [](net::LogLevel, const std::string&) {};
        }
        node->server = std::make_unique<room::RoomServer>(*node->listener, std::move(config));
        nodes_.push_back(std::move(node));
    }
}

EmbeddedRelay::~EmbeddedRelay() {
    for (auto& n : nodes_)
        if (n->sync) n->sync->stop(false);
}

// Takes the nodes in turn: with two, successive calls go to relay, relay1, relay.
std::unique_ptr<net::Transport> EmbeddedRelay::Connect(const net::LinkConditions& link) {
    const std::string& address = nodes_[nextNode_++ % nodes_.size()]->address;
    return network_.connect(address, link, link);
}

// Gives null for an address that no node has, and leaves the turn order of Connect as it was.
std::unique_ptr<net::Transport> EmbeddedRelay::ConnectTo(const std::string& address,
                                                         const net::LinkConditions& link) {
    for (auto& n : nodes_)
        if (n->address == address) return network_.connect(address, link, link);
    return nullptr;
}

// Time moves first, so each node works with the new time; 0.02 seconds advances it by 20 ms. A
// node's sync is pumped before its server is updated.
void EmbeddedRelay::Step(float seconds) {
    network_.advance(seconds * 1000.0);
    auto now = static_cast<int64_t>(network_.nowMs());
    for (auto& n : nodes_) {
        if (n->sync) n->sync->pump(now);
        n->server->update(now);
    }
}

}  // namespace orva::app
