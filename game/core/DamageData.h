// DamageData.h -- one hit: how much, from whom, why and from where (created per hit).
#pragma once

#include <optional>
#include <string>

#include "engine/core/Vector3.h"
#include "game/core/Enums.h"
#include "net/client/RoomCallbacks.h"

namespace orva::game {

struct DamageData {
    float Damage = 10;
    std::string From;  // attacker's nick name or bot name
    DamageCause Cause = DamageCause::Player;
    engine::Vector3 Direction;  // world position the damage came from
    bool isHeadShot = false;
    int GunID = 0;                     // index into vg_GameData::AllWeapons; 103 marks fall damage
    std::optional<net::Player> Actor;  // the attacking peer's player, when known
};

}  // namespace orva::game
