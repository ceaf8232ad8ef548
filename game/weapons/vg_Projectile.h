// vg_Projectile.h -- a thrown object (grenade, fire bomb, smoke): flies as a spinning physics body and
// explodes on first contact or after its countdown, creating its explosion object and handing it what it
// needs to know (who threw it, with which weapon, whether this copy is real).
#pragma once

#include <string>

#include "engine/physics/Contacts.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/weapons/BulletData.h"

namespace orva::game {

enum class ProjectileType { Grenade = 0, Molotov = 1, Smoke = 2 };

class vg_Projectile : public vg_GameComponent, public engine::PhysicsListener {
  public:
    // ---- designer settings ----
    ProjectileType m_Type = ProjectileType::Grenade;
    bool OnHit = false;      // explode on first contact; otherwise count down
    int TimeToExploit = 10;  // seconds of the countdown (spelled so)
    float speed = 75;
    float impactForce = 0;
    engine::Handle<engine::GameObject> explosion;  // created when it explodes

    // ---- life of the throw ----
    int ID = 0;  // gun ID of the weapon that threw it
    std::string mName;
    bool isNetwork = false;
    engine::Vector3 velocity, direction;
    float damage = 0;  // of the explosion at its centre
    bool AIFrom = false;
    int AIViewID = 0;
    Team AITeam = Team::All;
    std::string BotName;
    std::string Thrower;  // nick name of the player whose throw a copy replays
    bool exploded = false;

    void SetUp(const BulletData& s);
    void AISetUp(int viewID, Team team, const std::string& botName);

    void OnFixedUpdate() override;
    void OnCollisionEnter(const engine::Collision& c) override;

    static void Bind();

  private:
    engine::Task Countdown();
    void Explode(engine::Vector3 at, engine::Quaternion rotation);
    void Wire(engine::GameObject* go);
};

}  // namespace orva::game
