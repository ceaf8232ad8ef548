// BulletData.h -- what a weapon hands to a bullet or projectile (one record reused per weapon).
#pragma once

#include <string>

#include "engine/core/Vector3.h"

namespace orva::game {

struct BulletData {
    std::string WeaponName;    // reported with the damage
    float Damage = 0;          // of one hit
    engine::Vector3 Position;  // the shooter's position when fired: the damage's direction source
    float ImpactForce = 0;     // push on physics bodies
    float MaxSpread = 0;       // bound of the random deviation
    float Spread = 0;          // current spread factor
    float Speed = 200;         // units per second
    float LifeTime = 0;        // the weapon's Range; nothing reads it
    int WeaponID = 0;          // gun ID
    bool isNetwork = false;    // a visual copy of a remote shot: no damage, no push
};

}  // namespace orva::game
