/*
 * Carries a thrown object from launch to explosion. SetUp copies the shot's data and pushes the
 * body forward, then the OnHit flag decides the trigger: the first valid contact, or a countdown
 * task. Both routes end in Explode, which runs once, creates the explosion object and lets Wire
 * pass on the weapon, network flag and thrower that its type needs. A bot's identity comes through
 * AISetUp and must be in place before the explosion, since Wire reads it only then.
 */
#include "game/weapons/vg_Projectile.h"

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/match/vg_GameManager.h"
#include "game/weapons/vg_Blast.h"
#include "game/weapons/vg_DamageArea.h"

namespace orva::game {

using engine::Quaternion;
using engine::Vector3;

void vg_Projectile::SetUp(const BulletData& s) {
    damage = s.Damage;
    impactForce = s.ImpactForce;
    // A speed of zero or less in the shot data keeps the designer's speed.
    if (s.Speed > 0) speed = s.Speed;
    ID = s.WeaponID;
    mName = s.WeaponName;
    isNetwork = s.isNetwork;
    direction = transform()->forward();
    velocity = direction * speed;
    // Adding direction once more makes the launch one unit faster than the stored velocity: speed
    // 75 leaves at 76.
    if (auto* rb = gameObject()->GetComponent<engine::Rigidbody>()) rb->setVelocity(velocity + direction);
    // A second SetUp would start a second countdown on the same TimeToExploit and halve the delay.
    if (!OnHit) StartTask(Countdown());
}

void vg_Projectile::AISetUp(int viewID, Team team, const std::string& botName) {
    AIFrom = true;
    AIViewID = viewID;
    AITeam = team;
    BotName = botName;
}

// Counts the field itself down in whole seconds: 3 explodes after three waits, while 0 or less
// still waits one second.
engine::Task vg_Projectile::Countdown() {
    for (;;) {
        co_await engine::WaitForSeconds(1);
        if (--TimeToExploit <= 0) break;
    }
    Explode(transform()->position(), Quaternion::identity());
}

void vg_Projectile::OnFixedUpdate() {
    if (auto* rb = gameObject()->GetComponent<engine::Rigidbody>()) rb->AddTorque(Vector3::up() * 12);
}

// Impact projectiles go off on their first contact; two thrown objects touching each other never do.
void vg_Projectile::OnCollisionEnter(const engine::Collision& c) {
    if (!OnHit || exploded) return;
    if (c.collider && c.collider->gameObject()->CompareTag("Projectile")) return;
    Vector3 at = c.contacts.empty() ? transform()->position() : c.contacts[0].point;
    Vector3 normal = c.contacts.empty() ? Vector3::up() : c.contacts[0].normal;
    // The push follows the launch direction, not the flight path at the moment of impact.
    if (c.rigidbody && impactForce > 0)
        c.rigidbody->AddForce(direction * impactForce, engine::ForceMode::Impulse);
    // Turns the explosion's forward axis onto the surface normal, so it faces away from what was
    // hit.
    Explode(at, Quaternion::FromToRotation(Vector3::forward(), normal));
}

void vg_Projectile::Explode(Vector3 at, Quaternion rotation) {
    if (exploded) return;
    // Set before anything is created, so another contact or the countdown cannot produce a second
    // explosion.
    exploded = true;
    if (explosion)
        if (engine::GameObject* go = engine::Instantiate(explosion.get(), at, rotation)) Wire(go);
    world().Destroy(gameObject());
}

void vg_Projectile::Wire(engine::GameObject* go) {
    switch (m_Type) {
        case ProjectileType::Grenade:
            if (auto* blast = go->GetComponent<vg_Blast>()) {
                blast->isNetwork = isNetwork;
                blast->WeaponID = ID;
                blast->explosionDamage = damage;
                // The cached view ID is only a fallback; the view on the player's current
                // character replaces it below.
                blast->AIViewID = vg_GameManager::Statics().m_view;
                if (vg_GameManager* gm = vg_GameManager::Instance())
                    if (gm->OurPlayer)
                        if (auto* v = gm->OurPlayer->GetComponent<net::NetworkView>())
                            blast->AIViewID = v->viewId();
                if (AIFrom) blast->AISetUp(AIViewID, AITeam, BotName);
                blast->Thrower = !Thrower.empty() ? Thrower : LocalName();
            }
            break;
        case ProjectileType::Molotov:
            if (auto* area = go->GetComponent<vg_DamageArea>()) {
                // A copy of another player's throw names that player, not this peer's own (as the bare
                // replay would).
                std::string from = AIFrom ? BotName : !Thrower.empty() ? Thrower : LocalName();
                // A fire area gets names and weapon but not damage, unlike the grenade's blast.
                area->SetInfo(from, isNetwork);
                area->WeaponID = ID;
            }
            break;
        case ProjectileType::Smoke:
            break;
    }
}

void vg_Projectile::Bind() {
    auto type = reflect::Register<ProjectileType>("ProjectileType");
    type.info().enumValues = {{"Grenade", 0}, {"Molotov", 1}, {"Smoke", 2}};
    using P = vg_Projectile;
    reflect::Register<P>("vg_Projectile")
        .base<vg_GameComponent>()
        .field("m_Type", &P::m_Type)
        .field("OnHit", &P::OnHit)
        .field("TimeToExploit", &P::TimeToExploit)
        .field("speed", &P::speed)
        .field("impactForce", &P::impactForce)
        .field("explosion", &P::explosion);
}

}  // namespace orva::game
