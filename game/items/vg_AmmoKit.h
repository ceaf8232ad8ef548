// vg_AmmoKit.h -- an ammunition kit: tops up the local player's weapon in hand.
#pragma once

#include <string>

#include "engine/physics/Contacts.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_ItemManager;

class vg_AmmoKit : public vg_GameComponent, public engine::PhysicsListener {
  public:
    int Bullets = 30;
    int Clips = 3;
    int Projectiles = 2;
    std::string PickSound;
    int m_id = 0;
    bool Ready = false;  // already taken
    int typekit = 1;
    engine::Handle<vg_ItemManager> m_manager;

    void Awake() override;
    void OnEnable() override;
    void OnTriggerEnter(engine::Collider* other) override;

    static void Bind();
};

}  // namespace orva::game
