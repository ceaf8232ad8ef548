// LobbyDevice.h -- one device world readied for the lobby, as `orva sim` and `orva play` both run it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "apps/orva/EmbeddedRelay.h"

namespace orva::engine {
class World;
}
namespace orva::game {
class RegionConfig;
}

namespace orva::app {

// Readies one device world for the lobby (screen, UI, content, room session reaching embedded regions
// through relay, templates) and loads startScene: "MainMenu" plays as a guest, "Login" leaves it to the
// sign-in screen. False, reported on stderr, when the scene cannot be loaded.
// The room client's clock is the in-process network's unless clockMs is given (a real server
// keeps real time).
bool PrepareLobbyDevice(engine::World& w, const std::filesystem::path& content,
                        const game::RegionConfig& regions, EmbeddedRelay& relay,
                        const net::LinkConditions& link, std::function<double()> clockMs = {},
                        const std::string& startScene = "MainMenu");

}  // namespace orva::app
