// vg_Bullet.h -- a pooled bullet: flies straight, finds its hit with a ray cast over each physics
// step's movement (so no speed can tunnel through a wall), and resolves the hit by tag.
#pragma once

#include <string>

#include "engine/physics/Contacts.h"
#include "engine/physics/Layers.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/weapons/BulletData.h"

namespace orva::game {

class vg_Bullet : public vg_GameComponent {
  public:
    // ---- designer settings ----
    // Layer mask of what bullets hit: by default everything but "Ignore Raycast" and the local player.
    int HittableLayers =
        static_cast<int>(~((1u << engine::Layer::IgnoreRaycast) | (1u << engine::Layer::Player)));
    float LifeSeconds = 5;  // disabled after this, whatever the weapon's range

    // ---- one flight (reset by SetUp) ----
    engine::Vector3 DirectionFrom;
    bool isNetwork = false;
    int OwnGunID = 777;
    float damage = 0, impactForce = 0, maxInaccuracy = 0, variableInaccuracy = 0, speed = 0;
    std::string GunName;
    engine::Vector3 velocity, newPos, oldPos, direction;
    bool hasHit = false;
    std::string AIFrom;  // the bot's name; empty for player bullets
    int AIViewID = 0;
    Team AITeam = Team::All;
    engine::RaycastHit hit;

    // Arms a bullet just taken from the pool.
    void SetUp(const BulletData& info);
    void AISetUp(const std::string& AIname, int viewID, Team aiTeam);
    void Disable();
    // Bot damage by method name (bots are reached without their classes): the health component's
    // DoDamage with seven arguments, failing that a hit box's with six. False when neither exists.
    static bool DamageBot(engine::GameObject* go, int damage, const std::string& weapon,
                          engine::Vector3 direction, int viewID, bool fromBot, Team team, bool isHead);

    void OnFixedUpdate() override;

    static void Bind();

  private:
    void OnHit(const engine::RaycastHit& h);
    void HitBot(const engine::RaycastHit& h);
    uint32_t HitMask() const;
    void HitBodyPart(const engine::RaycastHit& h);
    void HitPlayer(const engine::RaycastHit& h);
    void Effect(const char* poolName, const engine::RaycastHit& h, bool blood);
};

}  // namespace orva::game
