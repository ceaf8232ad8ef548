// vg_WeaponBob.h -- the first-person weapon's walk bob: the weapon holder swings in a figure of eight whose
// size follows the player's speed, settles to rest when the player stops, and shrinks while aiming. Each
// swing to one side is a footstep.
#pragma once

#include "engine/core/Vector3.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_FirstPersonController;

class vg_WeaponBob : public vg_GameComponent {
  public:
    // ---- designer settings ----
    float BobAmount = 0.025f;    // metres of sideways swing at walking speed
    float BobHeight = 0.6f;      // vertical swing as a share of the sideways one
    float StrideMeters = 1.6f;   // distance of one full cycle (two steps)
    float SettleSpeed = 0.2f;    // metres per second the holder returns to rest at
    float MaxSpeedScale = 1.6f;  // the swing stops growing at this multiple of walking speed

    // ---- set by the gun every frame ----
    float Intensity = 1;  // 1 at the hip, 0.01 aimed
    bool isAimed = false;

    // ---- run time ----
    float Phase = 0;         // radians along the cycle
    float Wave = 0;          // sin(Phase): +1 right foot, -1 left foot
    engine::Vector3 Offset;  // current displacement of the holder from rest
    int Steps = 0;           // footsteps played
    engine::Handle<vg_FirstPersonController> Controller;

    // The displacement at a phase for a speed (metres per second), before Intensity.
    engine::Vector3 OffsetAt(float phase, float speed) const;

    void Awake() override;
    void Start() override;
    void OnUpdate() override;

    static void Bind();

  private:
    void Footstep();
    engine::Vector3 rest_;
    int lastFoot_ = 0;  // the side of the last footstep
};

}  // namespace orva::game
