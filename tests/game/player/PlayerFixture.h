// PlayerFixture.h -- a local player with the on-screen controls on a small map built from boxes.
#pragma once

#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/core/vg_UpdateManager.h"
#include "game/match/MatchTypes.h"
#include "game/player/PlayerTypes.h"
#include "game/player/vg_FirstPersonController.h"
#include "tests/game/controls/ControlsFixture.h"

namespace orva::game::testing {

// Stands in for the health component: records the fall damage it is told about.
class FallDamageProbe : public engine::Component {
  public:
    // One entry for each call, in call order, so a test can check both how often damage was
    // reported and how much.
    std::vector<float> falls;
    void GetFallDamage(float damage) { falls.push_back(damage); }
    // The static flag lets every fixture constructor call this while the type is registered only
    // once per process. The method is registered under its name as a string.
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        reflect::Register<FallDamageProbe>("FallDamageProbe")
            .base<engine::Component>()
            .method("GetFallDamage", &FallDamageProbe::GetFallDamage);
    }
};

class PlayerFixture : public ControlsFixture {
  protected:
    // The base class is built before the members, so world already exists when physics is bound to
    // it. The probe type is registered here, ahead of any Player call that adds the component.
    PlayerFixture() : physics(engine::PhysicsWorld::Of(world)) {
        FallDamageProbe::Register();
        world.CreateGameObject("UpdateManager")->AddComponent<vg_UpdateManager>();
        ShowControls();
    }

    engine::BoxCollider* Box(const std::string& name, engine::Vector3 center, engine::Vector3 size,
                             const std::string& tag = "Untagged") {
        engine::GameObject* go = world.CreateGameObject(name);
        go->setTag(tag);
        go->transform()->setPosition(center);
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = size;
        return box;
    }
    // The centre lies half the thickness below zero: -0.5 + 1/2 puts the top face at y = 0, so a
    // player with feet at y = 0 stands on it. It reaches 30 from the origin along x and z.
    void Floor(const std::string& tag = "Untagged") { Box("Floor", {0, -0.5f, 0}, {60, 1, 60}, tag); }

    // A player whose feet are at feet, facing +z, settled for a few frames.
    vg_FirstPersonController* Player(engine::Vector3 feet, int settleFrames = 10) {
        engine::GameObject* go = world.CreateGameObject("Player");
        // Stays inactive while it is put together, so the controller already has CameraRoot and
        // HeatRoot when the object is switched on below.
        go->SetActive(false);
        go->setTag("Player");
        go->setLayer(engine::Layer::Player);
        // The object's origin is 1 above the feet, and FeetY subtracts the same 1. Change both
        // together. The camera's 0.7 on top of that puts it 1.7 above the feet.
        go->transform()->setPosition(feet + engine::Vector3{0, 1, 0});
        go->AddComponent<engine::CharacterController>();
        engine::GameObject* cam = world.CreateGameObject("CameraRoot");
        cam->transform()->SetParent(go->transform(), false);
        cam->transform()->setLocalPosition({0, 0.7f, 0});
        engine::GameObject* head = world.CreateGameObject("Head");
        head->transform()->SetParent(cam->transform(), false);
        fallProbe = go->AddComponent<FallDamageProbe>();
        auto* c = go->AddComponent<vg_FirstPersonController>();
        c->CameraRoot = cam->transform();
        c->HeatRoot = head->transform();
        go->SetActive(true);
        Frame(settleFrames);
        return c;
    }

    float FeetY(const vg_FirstPersonController* c) const { return c->transform()->position().y - 1; }

    engine::PhysicsWorld& physics;
    // Null until Player runs, then the probe of the player made last; a second call replaces the
    // pointer.
    FallDamageProbe* fallProbe = nullptr;
};

}  // namespace orva::game::testing
