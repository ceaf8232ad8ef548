// vg_SpectatorCamera.h -- the free-flying camera of spectator mode, under the in-room menu.
#pragma once

#include "engine/render/Camera.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_SpectatorCamera : public vg_GameComponent {
  public:
    static void Bind();
    // Above the room, first-person and kill cameras while spectating.
    static constexpr float kViewDepth = 30;

    float cameraSensitivity = 90;  // degrees per second per unit of axis
    float climbSpeed = 4;          // metres per second
    float normalMoveSpeed = 10;
    float slowMoveFactor = 0.25f;
    float fastMoveFactor = 3;
    float rotationX = 0;
    float rotationY = 0;  // kept in [-90, 90]

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    engine::Camera* View() const;
};

}  // namespace orva::game
