// vg_WeaponMobileSwitcher.h -- the on-screen next / previous weapon buttons and the selected weapon's icon.
//
// The gun manager is held as a plain component and reached by name through the reflection registry,
// so the switcher needs no link to the weapon code. A gun manager class registers:
//   int SwitchNext()              switch forward; returns the new index in its equipped list
//   int SwitchPrevious()          the same backwards
//   int GetEquippedGunID(int i)   gun ID of the equipped slot i, -1 for an empty or unknown slot
//   int GetCurrentGunID()         gun ID of the weapon in hand, -1 without one
// The switcher binds to the first component below the local player whose type registers SwitchNext.
// An index or gun ID of -1 leaves the preview as it is.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "game/core/Event.h"

namespace orva::game {

class vg_GameData;
class vg_GameManager;

class vg_WeaponMobileSwitcher : public engine::Component {
  public:
    static void Bind();
    // ---- designer settings ----
    engine::Handle<engine::ui::Image> PreviewImage;

    // ---- scene lifetime ----
    engine::Handle<engine::Component> GunManager;  // the local player's gun manager, once spawned
    engine::Handle<vg_GameManager> Manager;
    vg_GameData* Data = nullptr;

    // Next (true) or previous (false) weapon; nothing without a gun manager.
    void ChangeWeapon(bool forwa);
    // Shows the icon of the weapon in hand.
    void TakeFirst();
    // Binds to the gun manager below the local player and shows its weapon a second later.
    void OnLocalSpawn();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    // Calls a registered int method of the gun manager; -1 when it is missing or fails (logged).
    int CallGun(std::string_view method, std::span<const net::Value> args = {});
    void ShowGun(int gunID);
    EventToken spawnToken_;
};

}  // namespace orva::game
