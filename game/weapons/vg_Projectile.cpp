#include "game/weapons/vg_Projectile.h"

#include <set>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_Projectile::SetUp(const BulletData& info) {
    ID = info.WeaponID;
    mName = info.WeaponName;
    isNetwork = info.isNetwork;
    damage = info.Damage;
    if (info.Speed > 0) speed = info.Speed;
    exploded = false;
    if (auto* rb = gameObject()->GetComponent<engine::Rigidbody>())
        rb->setVelocity(transform()->forward() * speed);
    if (!OnHit) StartTask(Countdown());
}

engine::Task vg_Projectile::Countdown() {
    co_await engine::WaitForSeconds(static_cast<float>(TimeToExploit));
    Explode();
}

void vg_Projectile::OnCollisionEnter(const engine::Collision&) {
    if (OnHit) Explode();
}

// One hit per player within the radius, falling off linearly from the centre.
void vg_Projectile::Explode() {
    if (exploded) return;
    exploded = true;
    if (!isNetwork) {
        engine::Vector3 centre = transform()->position();
        std::set<vg_PlayerDamageManager*> done;
        for (engine::Collider* c : engine::PhysicsWorld::Of(world()).OverlapSphere(centre, explosionRadius)) {
            auto* pdm = c->gameObject()->GetComponentInParent<vg_PlayerDamageManager>();
            if (!pdm || !done.insert(pdm).second) continue;
            float d = engine::Vector3::Distance(centre, c->transform()->position());
            float amount = damage * engine::Mathf::Clamp01(1 - d / explosionRadius);
            if (amount <= 0) continue;
            DamageData e;
            e.Damage = amount;
            e.From = LocalName();
            e.Cause = DamageCause::Explosion;
            e.Direction = centre;
            e.GunID = ID;
            pdm->GetDamage(e);
            ++victims;
        }
    }
    world().Destroy(gameObject());
}

void vg_Projectile::Bind() {
    using P = vg_Projectile;
    reflect::Register<P>("vg_Projectile")
        .base<vg_GameComponent>()
        .field("OnHit", &P::OnHit)
        .field("TimeToExploit", &P::TimeToExploit)
        .field("explosionRadius", &P::explosionRadius)
        .field("speed", &P::speed);
}

}  // namespace orva::game
