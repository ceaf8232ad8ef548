// vg_GunManager.h -- the local player's four weapon slots on the first-person weapon holder: the class
// loadout, switching with a holster delay, the quick knife and quick throw, dropping the weapon in hand
// and taking weapons from pick-ups.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_OnPickUpInfo.h"

namespace orva::game {

class vg_Gun;
class vg_PickGunManager;

struct PlayerClassLoadOut {
    int primary = 0;
    int secondary = 1;
    int Knife = 3;
    int Special = 2;
};

class vg_GunManager : public vg_GameComponent {
  public:
    // ---- designer settings ----
    std::vector<engine::Handle<vg_Gun>> AllGuns;  // every first-person weapon under the holder
    PlayerClassLoadOut m_AssaultClass, m_EngineerClass, m_ReconClass, m_SupportClass;
    float SwichTime = 1;                          // holster to draw on a switch (spelled so)
    float PickUpTime = 2.5f;                      // holster to draw on a pick-up
    engine::Handle<engine::Transform> TrowPoint;  // where dropped weapons appear (spelled so)
    std::string SwitchFireAudioClip;

    // ---- life of the character ----
    std::vector<engine::Handle<vg_Gun>> PlayerEquip;  // 0 primary, 1 secondary, 2 special, 3 knife
    int m_Current = 0;
    engine::Handle<vg_Gun> CurrentGun;
    bool CanSwich = false;  // (spelled so)
    int PreviousGun = -1;
    bool isFastFire = false;
    engine::Handle<vg_PickGunManager> PUM;
    int HeadState = 0;          // last head animation state (0..3)
    std::string HeadPlayState;  // last head animator state played by name ("SwichtGun", "TakeGun", "Throw")
    int PickedUp = 0;           // weapons received from pick-ups (a counter for reports)

    vg_Gun* GetCurrentWeapon() const;
    int GetCurrentGunID() const;
    // Cycle the slots with the switch delay (the touch switcher calls these by name).
    int SwitchNext();
    int SwitchPrevious();
    int GetEquippedGunID(int slot) const;
    void ChangeTo(int AllWeaponsIndex);
    void ChangeToInstant(int AllWeaponsIndex);
    void TakeWeapon(engine::GameObject* t_weapon);
    void BlockAllWeapons();
    void ReleaseWeapons(bool takeFirst);
    // Drops the weapon in hand as a pick-up (at death; spelled so).
    void ThrwoCurrent(bool AutoDestroy);
    void QuickKnife();
    void QuickGrenade();
    void HeadAnimation(int state, float speed);
    void PlayHeadState(const std::string& state) { HeadPlayState = state; }
    void PlaySound(int id);
    // The OnPickUpGun handler: a weapon taken from a pick-up.
    void PickUpGun(const vg_OnPickUpInfo& e);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();

  private:
    const PlayerClassLoadOut& LoadOut() const;
    vg_Gun* GunOf(int gunID) const;
    bool Filled(int slot) const;
    bool IsMine() const;
    void ReadKeys();
    void StartSwitch(int from, vg_Gun* next, int newSlot);
    engine::Task SwitchTask(int from, engine::Handle<vg_Gun> next, int newSlot);
    engine::Task PickUpTask(engine::Handle<vg_Gun> held, engine::Handle<vg_Gun> taken, bool dropHeld,
                            std::vector<int> dropRecord);
    void DeactivateAll();
    void Activate(vg_Gun* g);
    void OnReturnWeapon();
    std::vector<int> DropRecord(const vg_Gun& g, bool wholeMagazines) const;

    EventToken pickUpToken_;
    bool started_ = false;
};

}  // namespace orva::game
