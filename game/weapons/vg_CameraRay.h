// vg_CameraRay.h -- on the local player's camera: while the player stands in a look-to-take pick-up's
// sphere, casts a ray every few frames and focuses the pick-up it meets.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GunPickUp;

class vg_CameraRay : public vg_GameComponent {
  public:
    int CheckFrameRate = 5;
    float DistanceCheck = 2;
    int32_t DetectLayers = -1;  // every layer
    int currentFrame = 0;
    bool Checking = false;
    std::vector<uint8_t> activers;  // keys of the pick-ups whose sphere holds the player
    engine::Handle<vg_GunPickUp> gunPickup;

    static vg_CameraRay* Local();
    void SetActiver(bool add, uint8_t id);

    void OnUpdate() override;

    static void Bind();
};

}  // namespace orva::game
