// vg_WeaponSway.h -- the first-person weapon lags behind the view: turning the mouse tilts the weapon holder
// against the turn, and it eases back when the mouse stops. The gun sets how far and how smoothly (less and
// smoother while aiming).
#pragma once

#include "engine/core/Vector3.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_WeaponSway : public vg_GameComponent {
  public:
    // ---- designer settings ----
    float MovementAmount = 0.6f;  // degrees of tilt per pixel of mouse movement in a frame, at the hip
    float MaxAmount = 6;          // degrees
    float SmoothAmount = 8;       // how fast the tilt follows (per second)

    // ---- set by the gun every frame ----
    float Amount = 0.6f;  // MovementAmount, or the gun's aimed amount
    float Smooth = 8;     // SmoothAmount, or more while aiming

    // ---- run time ----
    engine::Vector3 Tilt;  // degrees: x pitch, y yaw

    void Awake() override;
    void Start() override;
    void OnUpdate() override;

    static void Bind();

  private:
    engine::Vector3 restEuler_;
};

}  // namespace orva::game
