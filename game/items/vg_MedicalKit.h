// vg_MedicalKit.h -- a medical kit: gives the local player health when he walks over it below full health.
#pragma once

#include "engine/physics/Contacts.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_ItemManager;

class vg_MedicalKit : public vg_GameComponent, public engine::PhysicsListener {
  public:
    int m_amount = 25;
    int m_id = 0;
    bool Alredy = false;  // (spelled so)
    int typekit = 1;      // 1 level kit, 2 delivered kit
    engine::Handle<vg_ItemManager> m_manager;

    void Awake() override;
    void OnEnable() override;
    void OnTriggerEnter(engine::Collider* other) override;

    static void Bind();
};

}  // namespace orva::game
