#include "apps/orva/EmbeddedRelay.h"

#include "services/room/RoomServer.h"

namespace orva::app {
namespace {
constexpr const char* kRelayAddress = "relay";
}

EmbeddedRelay::EmbeddedRelay(uint64_t seed) : network_(seed) {
    listener_ = network_.listen(kRelayAddress);
    room::RoomServerConfig config;
    config.log = [](net::LogLevel, const std::string&) {};
    server_ = std::make_unique<room::RoomServer>(*listener_, std::move(config));
}

EmbeddedRelay::~EmbeddedRelay() = default;

std::unique_ptr<net::Transport> EmbeddedRelay::Connect(const net::LinkConditions& link) {
    return network_.connect(kRelayAddress, link, link);
}

void EmbeddedRelay::Step(float seconds) {
    network_.advance(seconds * 1000.0);
    server_->update(static_cast<int64_t>(network_.nowMs()));
}

}  // namespace orva::app
