// KitPlacement.h -- what both kinds of kit do when created: a kit under the item manager is a level kit;
// one created anywhere else was delivered and moves under the manager with the next delivery name.
#pragma once

#include "engine/core/GameObject.h"

namespace orva::engine {
class Collider;
}

namespace orva::game {

class vg_ItemManager;

// The manager the kit belongs to and its kind (1 level, 2 delivered); nullptr (and the kit destroyed)
// when the scene has no manager.
vg_ItemManager* PlaceKit(engine::GameObject* kit, int* typekit);
// The local player's own capsule entered.
bool IsLocalPlayer(engine::Collider* other);

}  // namespace orva::game
