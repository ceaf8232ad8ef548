// vg_DeathZone.h -- a forbidden volume: the local player who stays in it for TimeToDeath seconds dies.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/physics/Contacts.h"

namespace orva::game {

class vg_DeathZone : public engine::Component, public engine::PhysicsListener {
  public:
    int TimeToDeath = 5;
    std::string CustomMessage = "you're in a zone prohibited \n returns to the playing area or die at \n";
    bool mOn = false;
    engine::Handle<engine::GameObject> KillZoneUI;
    int CountDown = 0;
    std::string Label;  // what the zone's HUD text shows

    static void Bind();

    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

  private:
    engine::Task Count();
    void Show(bool on);
    engine::TaskHandle count_;
};

}  // namespace orva::game
