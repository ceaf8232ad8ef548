// KillFeed.h -- one line of the kill feed as every peer builds it from "AddNewKillFeed".
#pragma once

#include <string>

#include "engine/core/Color.h"

namespace orva::game {

struct KillFeed {
    std::string Killer;
    std::string Killed;
    std::string HowKill;  // weapon name or event text
    bool HeatShot = false;
    int GunID = 0;  // carried, not displayed
    engine::Color KillerColor = engine::Color(1, 1, 1, 1);
    engine::Color KilledColor = engine::Color(1, 1, 1, 1);
    float TimeToShow = 0;

    // Join, leave and team-change lines carry this weapon number; kills carry a real one.
    static constexpr int EventGunID = 777;
    bool isEvent() const { return GunID == EventGunID; }
};

}  // namespace orva::game
