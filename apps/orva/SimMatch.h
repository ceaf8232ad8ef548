// SimMatch.h -- the match step of `orva sim`: every device joins a team, spawns, and the match runs to its
// end while state changes, spawns, the end countdown and each device's final scoreboard are printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/orva/SimOptions.h"

namespace orva::engine {
class World;
}
namespace orva::game {
class vg_Autopilot;
}

namespace orva::app {

struct SimDevice {
    engine::World* world = nullptr;
    std::string label;
};

// Runs the joined match; step() advances every device one frame of frameSeconds. 0 when the match
// reached its end (single match: the end countdown ran out; rounds: the first round reset happened).
int RunMatchSim(const SimOptions& o, const std::vector<SimDevice>& devices, const std::function<void()>& step,
                float frameSeconds);

// Puts the device's local player on autopilot, playing the mode's objectives: in capture the flag it goes for
// the flags and a carrier runs home.
game::vg_Autopilot* AttachObjectivePilot(engine::World& world);

}  // namespace orva::app
