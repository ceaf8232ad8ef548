// vg_JumpPlatform.h -- a trigger that launches the local player upwards.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/physics/Contacts.h"

namespace orva::game {

class vg_JumpPlatform : public engine::Component, public engine::PhysicsListener {
  public:
    static void Bind();
    float JumpForce = 15;
    std::string JumpSound;  // clip name; empty for none
    // The clip last played at the platform (there is no audio device in headless runs).
    std::string lastPlayed;

    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace orva::game
