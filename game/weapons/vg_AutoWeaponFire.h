// vg_AutoWeaponFire.h -- fires for the player once an enemy has stayed under the crosshair for a
// moment (only when GameData.AutoWeaponFire is set); a short look away keeps the charge.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

struct vg_GunInfo;

class vg_AutoWeaponFire : public vg_GameComponent {
  public:
    float WaitToFireTime = 1;  // seconds on target before firing
    float ViewRange = 50;
    float SniperRangeMultiplier = 3;
    engine::Handle<engine::GameObject> BarUI;
    engine::Handle<engine::ui::Image> BarImage;
    engine::Handle<engine::Camera> PlayerCamera;
    bool HitSome = false;
    float waitTime = 0;
    int ActualGunID = -1;  // the weapon in hand (from OnChangeWeapon)
    float LastOverTime = 0;
    float BarFill = 0;

    static vg_AutoWeaponFire* Instance();
    // Whether the gun should fire this frame.
    bool Fire();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    static void Bind();

  private:
    void Reset();
    void ShowBar(bool show, float fill);
    const vg_GunInfo* ActualGun() const;
    EventToken changeToken_, spawnToken_, deathToken_;
};

}  // namespace orva::game
