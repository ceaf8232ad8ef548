// vg_OnPickUpInfo.h -- a weapon pick-up handed from the pick-up manager to the inventory.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace orva::game {

struct vg_OnPickUpInfo {
    int ID = 0;  // gun ID
    engine::Handle<engine::GameObject> ItemObject;
    float Value1 = 0;  // not used by weapons
    int Clips = 0;
    int Bullets = 0;
};

}  // namespace orva::game
