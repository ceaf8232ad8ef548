// vg_Projectile.h -- a thrown object (grenade, fire bomb): flies as a physics body and explodes on
// contact or after a countdown. Until the projectile and blast components of their own exist, the
// explosion is one radius hit with linear falloff; only the real throw (not isNetwork) deals damage.
#pragma once

#include <string>

#include "engine/physics/Contacts.h"
#include "game/core/vg_GameComponent.h"
#include "game/weapons/BulletData.h"

namespace orva::game {

class vg_Projectile : public vg_GameComponent, public engine::PhysicsListener {
  public:
    bool OnHit = false;     // explode on first contact; otherwise count down
    int TimeToExploit = 3;  // seconds of the countdown (spelled so)
    float explosionRadius = 6;
    int ID = 0;  // gun ID of the weapon that threw it
    std::string mName;
    bool isNetwork = false;
    float speed = 75;
    float damage = 0;  // at the centre
    bool exploded = false;
    int victims = 0;  // players the explosion damaged (a counter for tests)

    void SetUp(const BulletData& info);
    void Explode();

    void OnCollisionEnter(const engine::Collision& c) override;

    static void Bind();

  private:
    engine::Task Countdown();
};

}  // namespace orva::game
