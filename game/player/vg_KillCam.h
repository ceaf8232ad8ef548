// vg_KillCam.h -- the victim's camera from death to respawn: it pulls back from its target for a second,
// then orbits the killer under the pointer. It lives on the victim's peer only; nothing of it is networked.
#pragma once

#include <string>

#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GameManager;

class vg_KillCam : public vg_GameComponent {
  public:
    static void Bind();

    engine::Handle<engine::Transform> target;
    float distance = 10;
    float distanceMax = 15;
    float distanceMin = 0.5f;
    float xSpeed = 120;
    float yMaxLimit = 80;
    float yMinLimit = -20;
    float ySpeed = 120;
    float x = 0;  // degrees; never taken from the camera's pose
    float y = 0;
    int CurrentTarget = 0;
    engine::Handle<vg_GameManager> Manager;
    bool canManipulate = false;

    // Called in the frame the camera is created: `view` is the actor number that sent the fatal damage.
    void SetTarget(int view, DamageCause cause, const std::string& killer, engine::Transform* secureTarget);
    void ChangeTarget(bool next);
    void SpectPlayer(engine::Transform* player);
    void Orbit();

    // ---- read by tests ----
    bool ZoomRunning() const { return zooming_; }

    void Start() override;
    void OnUpdate() override;

  private:
    engine::Task ZoomOut();
    bool zooming_ = false;
};

}  // namespace orva::game
