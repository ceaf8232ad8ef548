// SimLobby.h -- the lobby step of `orva sim`: N device worlds against one embedded relay (or the relays
// a region file names), each loading the lobby scene and driven through the lobby's own operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "apps/orva/SimOptions.h"
#include "net/LoopbackTransport.h"

namespace orva::engine {
class World;
}
namespace orva::game {
class RegionConfig;
}
namespace orva::room {
class RoomServer;
}

namespace orva::app {

// The room relay of a run without a server: on an in-process network its owner steps each frame.
class EmbeddedRelay {
  public:
    explicit EmbeddedRelay(uint64_t seed);
    ~EmbeddedRelay();
    net::LoopbackNetwork& network() { return network_; }
    std::unique_ptr<net::Transport> Connect(const net::LinkConditions& link);
    void Step(float seconds);  // advances the network's clock and serves the relay

  private:
    net::LoopbackNetwork network_;
    std::unique_ptr<net::Transport> listener_;
    std::unique_ptr<room::RoomServer> server_;
};

// Readies one device world for the lobby (screen, UI, content, room session reaching embedded regions
// through relay, templates) and loads startScene: "MainMenu" plays as a guest, "Login" leaves it to the
// sign-in screen. False, reported on stderr, when the scene cannot be loaded.
// The room client's clock is the in-process network's unless clockMs is given (a real server
// keeps real time).
bool PrepareLobbyDevice(engine::World& w, const std::filesystem::path& content,
                        const game::RegionConfig& regions, EmbeddedRelay& relay,
                        const net::LinkConditions& link, std::function<double()> clockMs = {},
                        const std::string& startScene = "MainMenu");

// Runs the lobby step and then the joined map for o.seconds; 0 when every device loaded the map.
int RunLobbySim(const SimOptions& o, const std::filesystem::path& content);

}  // namespace orva::app
