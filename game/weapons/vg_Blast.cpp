/*
 * Start carries out the whole explosion: damage to players and bots, the camera shake, one report
 * line and the timed removal of the object. The fields and AISetUp must therefore be set before
 * Start runs. A network copy only reports and disappears, which keeps damage from being dealt
 * twice. The two damage methods gather the victims' names in hurt_, so Report has to come after
 * them.
 */
#include "game/weapons/vg_Blast.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/ItemEvents.h"
#include "game/weapons/vg_Bullet.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

namespace {
// Cover is tested toward the middle of a body, from a little above the ground where grenades lie.
constexpr float kBodyCentre = 1.0f;
constexpr float kBlastLift = 0.3f;
}  // namespace

// Makes a bot the source of the damage. Without this call the blast counts as the local player's.
void vg_Blast::AISetUp(int viewID, Team team, const std::string& botName) {
    isFromBot = true;
    AIViewID = viewID;
    AITeam = team;
    BotName = botName;
}

// Falls linearly from full damage at the centre to 0 at the edge, dropping fractions: 100 damage
// with radius 10 gives 75 at distance 2.5 and 0 from 10 on. The radius test prevents a division by
// zero, and damage must not be negative, as clamp needs an upper bound of at least 0.
int vg_Blast::Falloff(float damage, float radius, float d) {
    if (radius <= 0) return 0;
    int most = static_cast<int>(std::trunc(damage));
    return std::clamp(static_cast<int>(std::trunc(damage * (radius - d) / radius)), 0, most);
}

void vg_Blast::Start() {
    if (!isNetwork) {
        vg_GameData* data = vg_GameData::Instance();
        // The setting governs the damage of any Normal blast, whatever set it off. Without game
        // data no damage is dealt.
        if (m_Type == ExplosionType::Normal && data && data->ArriveKitsCauseDamage) {
            DamagePlayers();
            DamageBots();
        }
        // Both explosion types shake the camera.
        Shake();
    }
    Report(hurt_);
    // The delay is half the setting: a DisappearIn of 3 gives 1.5.
    world().Destroy(gameObject(), DisappearIn * 0.5f);
}

void vg_Blast::Shake() {
    vg_GameManager* gm = vg_GameManager::Instance();
    engine::GameObject* me = gm ? gm->OurPlayer.get() : nullptr;
    // Only the local player's own distance matters, and the edge of the radius counts as inside.
    if (me && Vector3::Distance(me->transform()->position(), transform()->position()) <= explosionRadius)
        vg_EventHandler::PlayerLocalShakeEvent(0.3f, 1, 0.25f, false);
}

// Something that is no character's body lies between the blast and the victim's middle.
bool vg_Blast::Covered(engine::GameObject* victim) const {
    // For a blast and a victim both at height 0, the ray climbs from 0.3 to 1.0, so the ground
    // between them does not count as cover.
    Vector3 from = transform()->position() + Vector3{0, kBlastLift, 0};
    Vector3 to = victim->transform()->position() + Vector3{0, kBodyCentre, 0};
    Vector3 way = to - from;
    float length = way.magnitude();
    // Too close for anything to lie between, and the division by length below needs a length above
    // zero.
    if (length < 0.01f) return false;
    // All hits are needed, not just the nearest: bodies are skipped, and a wall behind one must
    // still give cover.
    for (const engine::RaycastHit& h : engine::PhysicsWorld::Of(world()).RaycastAll(
             from, way / length, length, engine::LayerMask::DefaultRaycastLayers,
             engine::QueryTriggerInteraction::Ignore)) {
        engine::GameObject* root = h.collider->transform()->root()->gameObject();
        // The victim's own colliders and other players do not shield anyone.
        if (root == victim || root->GetComponent<vg_PlayerDamageManager>()) continue;
        if (h.collider->gameObject()->CompareTag("AI") || h.collider->gameObject()->CompareTag("Projectile"))
            continue;
        return true;
    }
    return false;
}

void vg_Blast::DamagePlayers() {
    net::NetworkSession* s = session();
    // The victims come from the room's player list, so outside a room there is no one to go
    // through.
    if (!s || !s->attached() || !s->client().inRoom()) return;
    net::RoomClient& client = s->client();
    const net::Player* me = client.localPlayer();
    vg_GameData* data = vg_GameData::Instance();
    bool self = data && data->SelfGrenadeDamage;
    bool ffa = isOneTeamMode();
    Team thrower = isFromBot ? AITeam : GetTeamEnum(me);
    Vector3 centre = transform()->position();
    for (const net::Player* p : client.players()) {
        engine::GameObject* body = FindNetworkPlayer(p);
        if (!body) continue;
        float d = Vector3::Distance(centre, body->transform()->position());
        if (d > explosionRadius) continue;
        bool isMe = me && p->actorNumber == me->actorNumber;
        // The local player's own blast hurts them only with SelfGrenadeDamage on; a bot's blast is
        // not held back by that setting.
        if (isMe && !isFromBot && !self) continue;
        if (!ffa && !isMe && GetTeamEnum(p) == thrower) continue;  // team mates are never hurt
        auto* health = body->GetComponent<vg_PlayerDamageManager>();
        if (!health) {
            world().log().Error("This Player " + p->nickName + " is not found");
            continue;
        }
        // Comes after the distance and team tests, so rays are cast only for players who could be
        // hurt.
        if (Covered(body)) continue;
        DamageData e;
        e.Damage = static_cast<float>(Falloff(explosionDamage, explosionRadius, d));
        // Near the edge the dropped fraction leaves nothing: 50 damage with radius 10 at distance
        // 9.9 is 0.5, hence 0, and no hit is dealt.
        if (e.Damage <= 0) continue;
        // A position, not a unit vector: the point the damage comes from.
        e.Direction = centre;
        e.From = isFromBot ? BotName : LocalName();
        e.isHeadShot = false;
        e.Cause = isFromBot ? DamageCause::Bot : DamageCause::Explosion;
        e.GunID = WeaponID;
        if (me) e.Actor = *me;
        health->GetDamage(e);
        ++victims;
        hurt_ += (hurt_.empty() ? "" : ", ") + p->nickName + " " + std::to_string(static_cast<int>(e.Damage));
    }
}

// Who threw what, and on the peer that deals the damage whom it hurt and how much.
void vg_Blast::Report(const std::string& hurt) const {
    vg_GameData* data = vg_GameData::Instance();
    std::string weapon = data ? data->GetWeapon(WeaponID).Name : "grenade";
    // A bot's name goes first, then a recorded Thrower; the local name is the last resort.
    std::string by = isFromBot ? BotName : !Thrower.empty() ? Thrower : LocalName();
    std::string line = "explosion: " + by + "'s " + weapon;
    // Copies and Shake blasts deal no damage here, so they say nothing of victims rather than
    // claim that no one was hurt.
    if (m_Type == ExplosionType::Normal && !isNetwork) line += hurt.empty() ? ", no one hurt" : ", hit " + hurt;
    ItemEvents::Add(ItemEvents::Explosion, line, transform()->position());
}

// One hit per bot, however many of its colliders lie inside.
void vg_Blast::DamageBots() {
    Vector3 centre = transform()->position();
    vg_GameManager* gm = vg_GameManager::Instance();
    Team team = isFromBot ? AITeam : (gm ? gm->LocalPlayerTeam() : Team::All);
    std::set<std::string> done;
    for (engine::Collider* c : engine::PhysicsWorld::Of(world()).OverlapSphere(centre, explosionRadius)) {
        if (!c->gameObject()->CompareTag("AI")) continue;
        engine::GameObject* root = c->transform()->root()->gameObject();
        // insert reports false for a root name already seen. Bots are told apart by that name
        // alone, so two sharing one would be hit once between them.
        if (!done.insert(root->name()).second) continue;
        // Measured to the first tagged collider found for this bot; its other colliders no longer
        // change the damage.
        float d = Vector3::Distance(centre, c->transform()->position());
        int damage = Falloff(explosionDamage, explosionRadius, d);
        std::string name = root->name();  // a bot killed here is renamed
        // Only a hit that DamageBot accepts is counted and listed.
        if (vg_Bullet::DamageBot(c->gameObject(), damage, "[Explode]", centre, AIViewID, isFromBot, team,
                                 false)) {
            ++victims;
            hurt_ += (hurt_.empty() ? "" : ", ") + name + " " + std::to_string(damage);
        }
    }
}

void vg_Blast::Bind() {
    auto type = reflect::Register<ExplosionType>("ExplosionType");
    // The numbers are written by hand and must stay in step with the ExplosionType enum.
    type.info().enumValues = {{"Normal", 0}, {"Shake", 1}};
    using B = vg_Blast;
    reflect::Register<B>("vg_Blast")
        .base<vg_GameComponent>()
        .field("m_Type", &B::m_Type)
        .field("explosionDamage", &B::explosionDamage)
        .field("explosionRadius", &B::explosionRadius)
        .field("DisappearIn", &B::DisappearIn);
}

}  // namespace orva::game
