/*
 * Carries one bullet from arming to impact and passes the hit to whatever holds the target's
 * health. SetUp arms it, AISetUp may then mark it as a bot's, and OnFixedUpdate moves it until a
 * ray meets something or the timer calls Disable. OnHit picks a handler by tag and then switches
 * the object off. AIFrom and isNetwork steer the handlers: an empty AIFrom means a player's
 * bullet, and a network copy shows effects but neither hurts nor pushes.
 */
#include "game/weapons/vg_Bullet.h"

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/player/vg_PlayerSettings.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_ObjectPooling.h"

namespace orva::game {

using engine::Vector3;

// The object must already be placed and turned, because positions, velocity and spread are read
// from its transform here. AISetUp has to come afterwards, since this clears the bot's name and
// team.
void vg_Bullet::SetUp(const BulletData& info) {
    hasHit = false;
    AIFrom.clear();
    AITeam = Team::All;
    damage = info.Damage;
    impactForce = info.ImpactForce;
    maxInaccuracy = info.MaxSpread;
    variableInaccuracy = info.Spread;
    speed = info.Speed;
    DirectionFrom = info.Position;
    GunName = info.WeaponName;
    OwnGunID = info.WeaponID;
    isNetwork = info.isNetwork;
    AIViewID = vg_GameManager::Statics().m_view;
    engine::Random& rnd = world().random();
    // The spread is a sideways speed, not an angle: MaxSpread 2 with Spread 1.5 gives at most 3
    // units per second on each axis. At speed 300 the bullet then covers 301 forward and up to 3
    // aside each second, about 0.6 degrees, so a faster bullet strays less.
    float r1 = rnd.Range(-maxInaccuracy, maxInaccuracy), r2 = rnd.Range(-maxInaccuracy, maxInaccuracy);
    direction = transform()->TransformDirection({r1 * variableInaccuracy, r2 * variableInaccuracy, 1});
    newPos = oldPos = transform()->position();
    velocity = transform()->forward() * speed;
    // A timer left from an earlier flight would cut this one short, so it goes before the new one
    // starts.
    CancelInvoke("Disable");
    Invoke("Disable", LifeSeconds);
}

void vg_Bullet::AISetUp(const std::string& AIname, int viewID, Team aiTeam) {
    AIFrom = AIname;
    AIViewID = viewID;
    AITeam = aiTeam;
}

void vg_Bullet::Disable() {
    CancelInvoke("Disable");
    gameObject()->SetActive(false);
}

// One physics step: the cast covers the whole step's movement, from where the bullet is now.
void vg_Bullet::OnFixedUpdate() {
    if (hasHit) return;
    oldPos = transform()->position();
    newPos = oldPos + (velocity + direction) * world().time().deltaTime();
    Vector3 d = newPos - oldPos;
    float length = d.magnitude();
    // A step of no length has no direction, and dividing by it would break the ray.
    if (length > 0) {
        engine::RaycastHit h;
        if (engine::PhysicsWorld::Of(world()).Raycast(oldPos, d / length, &h, length,
                                                      HitMask(),
                                                      engine::QueryTriggerInteraction::Ignore)) {
            newPos = h.point;
            transform()->setPosition(newPos);
            hit = h;
            hasHit = true;
            OnHit(h);
            return;
        }
    }
    transform()->setPosition(newPos);
}

void vg_Bullet::OnHit(const engine::RaycastHit& h) {
    engine::Rigidbody* body = h.rigidbody();
    // The factor keeps the push independent of the physics rate: at a step of 0.02 s the force is
    // impactForce, at 0.01 s it is doubled but lasts half as long.
    if (!isNetwork && body && !body->isKinematic)
        body->AddForceAtPosition(
            transform()->forward() * (impactForce * 0.02f / world().time().fixedDeltaTime()), h.point);
    engine::GameObject* target = h.gameObject();
    const std::string& tag = target ? target->tag() : std::string();
    if (tag == "AI") {
        HitBot(h);
    } else if (tag == "BodyPart") {
        HitBodyPart(h);
    } else if (tag == "Player") {
        HitPlayer(h);
    } else if (tag == "Projectile") {
    } else if (tag == "Wood") {
        Effect("decalw", h, false);
    } else if (tag == "Concrete") {
        Effect("decalc", h, false);
    } else if (tag == "Metal") {
        Effect("decalm", h, false);
    } else if (tag == "Dirt") {
        Effect("decals", h, false);
    } else if (tag == "Water") {
        Effect("decalwt", h, false);
    } else {
        Effect("decal", h, false);
    }
    // Reached whatever the tag, so a bullet that met a projectile or its own shooter also ends
    // here, just without a mark.
    Disable();
}

// Bots are reached by method name: their health (seven arguments) first, else a hit box (six).
void vg_Bullet::HitBot(const engine::RaycastHit& h) {
    engine::GameObject* go = h.gameObject();
    // The collider may sit on a child hit box, so the name is compared at the root.
    if (!AIFrom.empty() && go->transform()->root()->gameObject()->name() == AIFrom)
        return;  // its own shooter
    if (!isNetwork) {
        // A player's bullet carries no team of its own; the local player's is used, or Team::All
        // when there is no game manager.
        Team team = AITeam;
        if (AIFrom.empty())
            team = vg_GameManager::Instance() ? vg_GameManager::Instance()->LocalPlayerTeam() : Team::All;
        DamageBot(go, static_cast<int>(damage), GunName, DirectionFrom, AIViewID, !AIFrom.empty(), team,
                  false);
    }
    Effect("blood", h, true);
}

bool vg_Bullet::DamageBot(engine::GameObject* go, int damage, const std::string& weapon, Vector3 direction,
                          int viewID, bool fromBot, Team team, bool isHead) {
    // The order must match the parameters of the bots' DoDamage. isHead stands last so that the
    // six-argument form can be served by leaving it off.
    std::vector<net::Value> args = {
        net::Value(int32_t(damage)), net::Value(weapon),  net::Value(direction.toValue()),
        net::Value(int32_t(viewID)), net::Value(fromBot), net::Value(int32_t(team)),
        net::Value(isHead)};
    // Two full passes rather than one: a seven-argument method wins even when a six-argument one
    // sits on an earlier component.
    for (size_t want : {size_t(7), size_t(6)}) {
        for (size_t i = 0; i < go->componentCount(); ++i) {
            engine::Component* c = go->componentAt(i);
            void* self = nullptr;
            const reflect::MethodInfo* m = c && !c->destroyed() ? c->FindMethod("DoDamage", &self) : nullptr;
            if (m && m->params.size() == want)
                return c->CallMethod(*m, self, std::span<const net::Value>(args.data(), want));
        }
    }
    return false;
}

// A bot's bullet also hits this peer's own player capsule (the master's player is a target too).
uint32_t vg_Bullet::HitMask() const {
    uint32_t mask = static_cast<uint32_t>(HittableLayers);
    if (!AIFrom.empty()) mask |= 1u << engine::Layer::Player;
    return mask;
}

void vg_Bullet::HitBodyPart(const engine::RaycastHit& h) {
    if (!isNetwork)
        if (auto* part = h.gameObject()->GetComponent<vg_BodyPart>()) {
            // A bot's bullet hurts in the bot's name; the bot's team mates are spared outside FFA.
            if (!AIFrom.empty()) {
                auto* settings = part->gameObject()->GetComponentInParent<vg_PlayerSettings>();
                // A body part with no vg_PlayerSettings above it has no team to compare, so it is
                // hurt.
                if (isOneTeamMode() || !settings || settings->m_Team != AITeam)
                    part->GetDamage(damage, AIFrom, DamageCause::Bot, DirectionFrom, OwnGunID);
            } else {
                ++vg_Gun::Stats().hits;
                part->GetDamage(damage, LocalName(), DamageCause::Player, DirectionFrom, OwnGunID);
            }
        }
    // Blood also shows for network copies and spared team mates, since it is only a picture.
    // Unlike in HitBot, it depends on the ShowBlood setting.
    vg_GameData* data = vg_GameData::Instance();
    if (data && data->ShowBlood) Effect("blood", h, true);
}

// Only a bot's real bullet hurts the local player's capsule; team mates are spared outside FFA.
void vg_Bullet::HitPlayer(const engine::RaycastHit& h) {
    if (AIFrom.empty() || isNetwork) return;
    auto* pdm = h.gameObject()->GetComponent<vg_PlayerDamageManager>();
    if (!pdm) return;
    if (!isOneTeamMode())
        if (auto* settings = h.gameObject()->GetComponent<vg_PlayerSettings>())
            if (settings->m_Team == AITeam) return;
    DamageData e;
    e.Damage = damage;
    e.Direction = DirectionFrom;
    e.From = AIFrom;
    e.Cause = DamageCause::Bot;
    e.GunID = OwnGunID;
    pdm->GetDamage(e);
}

void vg_Bullet::Effect(const char* poolName, const engine::RaycastHit& h, bool blood) {
    vg_ObjectPooling* pool = vg_ObjectPooling::Instance();
    if (!pool) return;
    // Blood turns its up axis to the surface normal, while the other marks turn their forward axis
    // to it.
    engine::Quaternion rot = blood ? engine::Quaternion::FromToRotation(Vector3::up(), h.normal)
                                   : engine::Quaternion::LookRotation(h.normal);
    engine::GameObject* fx = pool->Instantiate(poolName, h.point, rot);
    // Parenting to the collider lets the mark follow a target that moves.
    if (fx && h.collider) fx->transform()->SetParent(h.collider->transform(), true);
}

void vg_Bullet::Bind() {
    // Disable is bound because SetUp schedules it by that name.
    reflect::Register<vg_Bullet>("vg_Bullet")
        .base<vg_GameComponent>()
        .field("HittableLayers", &vg_Bullet::HittableLayers)
        .field("LifeSeconds", &vg_Bullet::LifeSeconds)
        .method("Disable", &vg_Bullet::Disable);
}

}  // namespace orva::game
