// vg_GunBase.h -- what every first-person weapon shares: its record, its magazine, aim and fire flags.
#pragma once

#include "game/core/vg_GameComponent.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

class vg_GunBase : public vg_GameComponent {
  public:
    // The weapon's record in the loaded GameData (shared: a fire-mode switch rewrites its Type).
    vg_GunInfo* Info = nullptr;
    int GunID = 0;        // index into vg_GameData::AllWeapons
    int bulletsLeft = 0;  // rounds in the magazine
    bool isAimed = false;
    bool isFiring = false;

    // Info for GunID, the first record for an ID out of range; nullptr without configuration.
    vg_GunInfo* LookUpInfo() const;
    GunType Type() const { return Info ? Info->Type : GunType::Machinegun; }

    static void Bind();

  protected:
    vg_GunBase() = default;
};

}  // namespace orva::game
