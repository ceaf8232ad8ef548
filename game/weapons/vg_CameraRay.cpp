/*
 * Looks for a pick-up in front of the camera, but only while at least one key is held in activers.
 * SetActiver adds and removes keys and so turns Checking on and off; OnUpdate then casts every few
 * frames and moves the focus from the old pick-up to the new one.
 */
#include "game/weapons/vg_CameraRay.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/match/vg_GameManager.h"
#include "game/weapons/vg_GunPickUp.h"

namespace orva::game {

vg_CameraRay* vg_CameraRay::Local() {
    vg_GameManager* gm = vg_GameManager::Instance();
    engine::GameObject* player = gm ? gm->OurPlayer.get() : nullptr;
    return player ? player->GetComponentInChildren<vg_CameraRay>(true) : nullptr;
}

// A repeated add is stored once, so one remove undoes it. With keys 3 and 7 held, removing 3
// leaves Checking on until 7 goes too.
void vg_CameraRay::SetActiver(bool add, uint8_t id) {
    auto it = std::find(activers.begin(), activers.end(), id);
    if (add) {
        if (it == activers.end()) activers.push_back(id);
        Checking = true;
        return;
    }
    if (it != activers.end()) activers.erase(it);
    if (activers.empty()) Checking = false;
}

void vg_CameraRay::OnUpdate() {
    if (!Checking) {
        currentFrame = 0;
        return;
    }
    int due = currentFrame;
    // With CheckFrameRate 5 the cast runs on frames 0, 5, 10 and so on; starting from 0 makes the
    // first one immediate. The max keeps a setting of 0 from causing a modulo by zero.
    currentFrame = (currentFrame + 1) % std::max(1, CheckFrameRate);
    if (due != 0) return;
    engine::RaycastHit hit;
    vg_GunPickUp* seen = nullptr;
    if (engine::PhysicsWorld::Of(world()).Raycast(transform()->position(), transform()->forward(), &hit,
                                                  DistanceCheck, static_cast<uint32_t>(DetectLayers),
                                                  engine::QueryTriggerInteraction::Ignore) &&
        hit.collider)
        seen = hit.collider->gameObject()->GetComponentInParent<vg_GunPickUp>();
    // Whatever the ray meets first decides, so a wall in between takes the focus away from the
    // pick-up behind it.
    if (seen) {
        if (gunPickup && gunPickup.get() != seen) gunPickup->FocusThis(false);
        gunPickup = seen;
        seen->FocusThis(true);
    } else if (gunPickup) {
        gunPickup->FocusThis(false);
        gunPickup = nullptr;
    }
}

void vg_CameraRay::Bind() {
    using R = vg_CameraRay;
    reflect::Register<R>("vg_CameraRay")
        .base<vg_GameComponent>()
        .field("CheckFrameRate", &R::CheckFrameRate)
        .field("DistanceCheck", &R::DistanceCheck)
        .field("DetectLayers", &R::DetectLayers);
}

}  // namespace orva::game
