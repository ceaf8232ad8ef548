// vg_BodyPart.h -- one hit box of a player's body: turns a bullet or knife hit into the owner's damage.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "game/core/Enums.h"

namespace orva::game {

class vg_PlayerDamageManager;

class vg_BodyPart : public engine::Component {
  public:
    float multiplier = 1;  // added to the weapon's damage (not multiplied)
    engine::Handle<vg_PlayerDamageManager> HealtScript;
    bool TakeHeatShot = false;  // this part is the head

    static void Bind();

    // A player's bullet or knife hit this part; called on the shooter's peer only (never by copies).
    void GetDamage(float damage, const std::string& t_from, DamageCause cause, engine::Vector3 direction,
                   int weapon_ID);

    // The owning manager: HealtScript, else the one on a parent object.
    vg_PlayerDamageManager* Owner() const;
};

}  // namespace orva::game
