// BotsStats.h -- one bot's score record, kept on every peer, and the full-list text the master sends to a
// newcomer.
#pragma once

#include <string>
#include <vector>

#include "game/core/Enums.h"

namespace orva::game {

struct BotsStats {
    std::string Name;
    int Kills = 0;
    int Deaths = 0;
    int Score = 0;
    game::Team Team = game::Team::None;
    int ViewID = 0;
};

// "{0},{1},{2},{3},{4},{5}|" per record, concatenated.
std::string FormatBotsStats(const std::vector<BotsStats>& stats);
// Empty pieces are skipped; a piece that is not a name and five integers is dropped (false when any was).
bool ParseBotsStats(const std::string& text, std::vector<BotsStats>& out);

}  // namespace orva::game
