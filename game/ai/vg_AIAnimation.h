// vg_AIAnimation.h -- the bot model's animator parameters from the agent's movement, head look, hit
// reactions and the ragdoll at death.
#pragma once

#include <vector>

#include "engine/core/Vector3.h"
#include "game/core/vg_GameComponent.h"

namespace orva::engine {
class Animator;
class Rigidbody;
}  // namespace orva::engine

namespace orva::game {

class vg_AIHitBox;
class vg_AIShooterAgent;

class vg_AIAnimation : public vg_GameComponent {
  public:
    static void Bind();
    float Weight = 0.8f, Body = 0.9f, Head = 1.0f;
    std::vector<engine::Handle<engine::Rigidbody>> mRigidBody;
    std::vector<engine::Handle<vg_AIHitBox>> HitBoxes;

    engine::Animator* animator = nullptr;
    engine::Vector3 localVelocity;
    float vertical = 0, horizontal = 0, turnSpeed = 0;
    bool parent = false;
    engine::Vector3 velocity;
    float lastYRotation = 0, TurnLerp = 0, movementSpeed = 0;
    vg_AIShooterAgent* AI = nullptr;
    engine::Vector3 headTarget;
    int HitsTaken = 0;

    void OnGetHit();
    void OnAnimatorIK(int layer);
    void Ragdolled(engine::Vector3 from);
    // The template's authoring step: every body of the model becomes a hit box of the bot's health.
    void CollectHitBoxes();

    void Awake() override;
    void OnUpdate() override;

  private:
    bool hasHeadTarget_ = false;
};

}  // namespace orva::game
