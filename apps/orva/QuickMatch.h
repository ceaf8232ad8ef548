// QuickMatch.h -- `orva play --map`: walks the lobby on its own (name, lobby, create room) so the window
// opens straight into a match, with the same operations a player's clicks call.
#pragma once

#include <string>
#include <vector>

namespace orva::engine {
class World;
}

namespace orva::app {

struct QuickMatchRequest {
    std::string map;   // a RealSceneName of GameData.AllScenes
    std::string mode;  // a GameMode name; empty: the lobby's first
    int bots = -1;     // -1: bots in the lobby's default room size; 0: none; N: a room sized for N
    int mates = 0;     // more players who will join: the room leaves them places
    std::string team = "auto";  // the team joined: auto (the in-room menu's automatic choice), Delta or Recon
};

// Empty when the request names a map and mode the configuration offers; otherwise why not.
std::string CheckQuickMatch(const QuickMatchRequest& request);

// Installs the walk on the world's frames; it ends once the room is created (or the lobby shows why it
// could not connect). The world must be current and its lobby scene loaded.
void StartQuickMatch(engine::World& world, const QuickMatchRequest& request);

// The room size the lobby offers for a bot count: the smallest choice that holds the bots and the
// player, else the largest choice.
int RoomSizeForBots(const std::vector<int>& choices, int bots);

}  // namespace orva::app
