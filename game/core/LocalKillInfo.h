// LocalKillInfo.h -- what the local kill notice shows for one kill of this peer's player.
#pragma once

#include <string>

namespace orva::game {

struct LocalKillInfo {
    std::string Killed;  // victim name
    std::string Weapon;
    bool HeadShot = false;
    int Score = 0;  // not filled by the posters
};

}  // namespace orva::game
