// vg_GunManager.h -- the local player's weapon slots on the first-person weapon holder.
//
// For now it fills the slots from the class loadout, holds the primary and switches instantly
// between slots (the touch switcher reaches it by name); pick-ups, holster delays, quick knife and
// quick throw come with the inventory.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_Gun;

struct PlayerClassLoadOut {
    int primary = 0;
    int secondary = 1;
    int Knife = 3;
    int Special = 2;
};

class vg_GunManager : public vg_GameComponent {
  public:
    std::vector<engine::Handle<vg_Gun>> AllGuns;      // every first-person weapon under the holder
    std::vector<engine::Handle<vg_Gun>> PlayerEquip;  // 0 primary, 1 secondary, 2 special, 3 knife
    PlayerClassLoadOut m_AssaultClass, m_EngineerClass, m_ReconClass, m_SupportClass;
    int m_Current = 0;
    engine::Handle<vg_Gun> CurrentGun;
    std::string SwitchFireAudioClip;
    int HeadState = 0;          // last head animation state (0..3)
    std::string HeadPlayState;  // last head animator state played by name ("Sniper", "Throw")

    vg_Gun* GetCurrentWeapon() const;
    int GetCurrentGunID() const;
    int SwitchNext();
    int SwitchPrevious();
    int GetEquippedGunID(int slot) const;
    // Puts AllGuns[index] into the current slot at once.
    void ChangeToInstant(int AllWeaponsIndex);
    void HeadAnimation(int state, float speed);
    void PlayHeadState(const std::string& state) { HeadPlayState = state; }
    void PlaySound(int id);

    void Awake() override;
    void Start() override;

    static void Bind();

  private:
    const PlayerClassLoadOut& LoadOut() const;
    vg_Gun* GunOf(int gunID) const;
    int SwitchTo(int slot);
};

}  // namespace orva::game
