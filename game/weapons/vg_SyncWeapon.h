// vg_SyncWeapon.h -- the first-person weapons' only way to the network: forwards shots, throws, the
// grenade in hand, blocking and the weapon state to the player's vg_PlayerSync.
#pragma once

#include "engine/core/Quaternion.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_PlayerSync;

class vg_SyncWeapon : public vg_GameComponent {
  public:
    engine::Handle<vg_PlayerSync> m_sync;  // the root's, found when created

    void Firing(GunType type, engine::Vector3 hitPosition);
    void FiringGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                       engine::Vector3 angular);
    void SyncOffAmmoGrenade(bool active);
    void SetBlockWeapon(bool isBlock);
    // The weapon in hand's state and gun ID, streamed by the player sync.
    void SetState(PlayerFPState state, int gunID);

    void Awake() override;

    static void Bind();
};

}  // namespace orva::game
