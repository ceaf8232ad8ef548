/*
 * Fires a bot's gun, reloads it and throws its grenades, for real on the peer that owns the bot
 * and as copies on the others. Start draws a weapon and SyncAIWeapon sets it up on each peer;
 * until then Weapon is null and Fire does nothing. The decision code may call Fire as often as it
 * likes, since canFire and attackTime settle whether a shot leaves. Shots, reloads and throws are
 * announced by remote calls, and a copied bullet carries no damage. Reload and ThrowGrenade are
 * tasks that wait between steps.
 */
#include "game/ai/vg_AIShooterWeapon.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/core/vg_GameData.h"
#include "game/weapons/vg_Bullet.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "game/weapons/vg_Projectile.h"

namespace orva::game {

using engine::Vector3;

namespace {
// Speed that GetVelocity aims for; FireGrenadeRPC derives its limit from it.
constexpr float kLaunchSpeed = 15;
constexpr float kReloadStartSeconds = 0.25f;
constexpr float kReloadClipSeconds = 0.5f;
}  // namespace

// Returns null when the weapon table is missing or empty, so callers must test the result.
const vg_GunInfo* AIWeapon::Info() const {
    vg_GameData* data = vg_GameData::Instance();
    if (!data || data->AllWeapons.empty()) return nullptr;
    return &data->GetWeapon(GunID);
}

void vg_AIShooterWeapon::Bind() {
    using W = vg_AIShooterWeapon;
    reflect::Register<AIWeapon>("AIWeapon")
        .field("Name", &AIWeapon::Name)
        .field("GunID", &AIWeapon::GunID)
        .field("Bullets", &AIWeapon::Bullets)
        .field("AttackRate", &AIWeapon::AttackRate)
        .field("Damage", &AIWeapon::Damage)
        .field("BulletName", &AIWeapon::BulletName)
        .field("WeaponObject", &AIWeapon::WeaponObject)
        .field("FirePoint", &AIWeapon::FirePoint)
        .field("MuzzleFlash", &AIWeapon::MuzzleFlash)
        .field("FireAudio", &AIWeapon::FireAudio)
        .field("ReloadAudio", &AIWeapon::ReloadAudio);
    reflect::Register<W>("vg_AIShooterWeapon")
        .base<vg_NetworkHelper>()
        .field("Grenades", &W::Grenades)
        .field("GrenadeSpeed", &W::GrenadeSpeed)
        .field("m_AIWeapons", &W::m_AIWeapons)
        .field("Grenade", &W::Grenade)
        .field("GrenadeFirePoint", &W::GrenadeFirePoint)
        .field("FireSource", &W::FireSource)
        // The bot's shots and weapon are the master's to announce (bots are room objects).
        .rpc("SyncAIWeapon", &W::SyncAIWeapon, reflect::RpcAuthority::Owner)
        .rpc("RpcFire", &W::RpcFire, reflect::RpcAuthority::Owner)
        .rpc("RpcReload", &W::RpcReload, reflect::RpcAuthority::Owner)
        .rpc("FireGrenadeRPC", &W::FireGrenadeRPC, reflect::RpcAuthority::Owner)
        .method("Reload", &W::Reload);
}

void vg_AIShooterWeapon::Awake() {
    AI = GetComponent<vg_AIShooterAgent>();
    Anim = gameObject()->GetComponentInChildren<engine::Animator>(true);
}

void vg_AIShooterWeapon::OnEnable() {
    // The client is remembered so that OnDisable unregisters from the same one it registered with,
    // even if network() has changed since.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_AIShooterWeapon::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

float vg_AIShooterWeapon::Now() const { return const_cast<vg_AIShooterWeapon*>(this)->world().time().time(); }

void vg_AIShooterWeapon::Start() {
    // Lets the bot shoot as soon as it has a weapon.
    attackTime = Now();
    // Only the owner draws a weapon. It applies the id locally and sends the same id to the
    // others, so the peers agree on the gun.
    if (!isMine() || m_AIWeapons.empty()) return;
    int id = world().random().Range(0, static_cast<int>(m_AIWeapons.size()));
    SyncAIWeapon(id);
    if (net::NetworkView* v = networkView(); v && network() && network()->inRoom())
        v->RPC("SyncAIWeapon", net::RpcTarget::Others, {net::Value(int32_t(id))});
}

void vg_AIShooterWeapon::onPlayerEnteredRoom(const net::Player& p) {
    // A newcomer missed the call made in Start, so the owner repeats it for that player alone. A
    // negative WeaponID means that nothing has been drawn yet.
    if (!isMine() || WeaponID < 0) return;
    if (net::NetworkView* v = networkView()) v->RpcTo("SyncAIWeapon", p.actorNumber, {net::Value(int32_t(WeaponID))});
}

void vg_AIShooterWeapon::SyncAIWeapon(int ID) {
    // The id can come from the network, so it is checked before it indexes the list.
    if (ID < 0 || ID >= static_cast<int>(m_AIWeapons.size())) {
        world().log().Warning("SyncAIWeapon: no weapon " + std::to_string(ID));
        return;
    }
    WeaponID = ID;
    // Points into m_AIWeapons, so that vector must not be resized while the pointer is in use.
    Weapon = &m_AIWeapons[static_cast<size_t>(ID)];
    // All the models are hidden before the chosen one is shown, which leaves exactly one visible
    // whatever was active before.
    for (AIWeapon& w : m_AIWeapons)
        if (w.WeaponObject) w.WeaponObject->SetActive(false);
    if (Weapon->WeaponObject) Weapon->WeaponObject->SetActive(true);
    bullets = Weapon->Bullets;
    if (Anim)
        if (const vg_GunInfo* info = Weapon->Info()) Anim->SetInteger("GunType", static_cast<int>(info->Type));
}

engine::Transform* vg_AIShooterWeapon::FirePoint() {
    // Falls back to the bot's own transform, so the result is never null.
    return Weapon && Weapon->FirePoint ? Weapon->FirePoint.get() : transform();
}

void vg_AIShooterWeapon::Fire(FireReason fireReason) {
    // Every condition must hold before a shot: no reload under way, a clear line to the target, a
    // weapon, and attackTime reached.
    if (!canFire || !AI || AI->ObstacleBetweenTarget || !Weapon || Now() < attackTime) return;
    // Normal fire needs the target in front; OnMove and Forced shots skip this test.
    if (fireReason == FireReason::Normal && !AI->playerInFront) return;
    engine::Random& rnd = world().random();
    // A throw needs a grenade, a target at least 12 away and more than five shots since the last
    // pause. Even then the draw allows it only about 7 times in 100.
    if (Grenades > 0 && AI->TargetDistance() >= 12 && FollowingShoots > 5 && rnd.Range(0, 200) > 185) {
        ThrowGrenadeAtTarget();
        attackTime = Now() + 3.3f;
        return;
    }
    if (Anim) Anim->SetInteger("UpperState", 1);
    float rate = Weapon->AttackRate;
    // Fire on the move is slower and uneven: an AttackRate of 0.1 gives a gap between 0.2 and 0.5
    // seconds.
    if (fireReason == FireReason::OnMove) rate = rnd.Range(rate * 2, rate * 5);
    attackTime = Now() + rate;
    engine::Transform* muzzle = FirePoint();
    Vector3 target = AI->TargetPosition();
    if (vg_ObjectPooling* pool = vg_ObjectPooling::Instance()) {
        bullet = pool->Instantiate(Weapon->BulletName, muzzle->position(), transform()->root()->rotation());
        if (bullet) {
            // The bullet is spawned with the root's rotation, so it has to be aimed before SetUp
            // launches it on its data.
            bullet->transform()->LookAt(target);
            m_BulletData.Damage = Weapon->Damage;
            m_BulletData.isNetwork = false;
            m_BulletData.Position = transform()->position();
            m_BulletData.WeaponID = Weapon->GunID;
            m_BulletData.Spread = 2;
            m_BulletData.MaxSpread = 3;
            m_BulletData.Speed = 200;
            m_BulletData.LifeTime = 10;
            const vg_GunInfo* info = Weapon->Info();
            m_BulletData.WeaponName = info ? info->Name : Weapon->Name;
            if (auto* b = bullet->GetComponent<vg_Bullet>()) {
                b->SetUp(m_BulletData);
                // Credits the shot to this bot by name, view id and team.
                b->AISetUp(AI->AIName(), AI->ViewID(), AI->AITeam);
            }
        }
    }
    ShotEffects();
    // Ammunition is spent and the shot is announced even when the pool gave no bullet.
    --bullets;
    ++FollowingShoots;
    ++ShotsFired;
    if (net::NetworkView* v = networkView(); v && network() && network()->inRoom())
        v->RPC("RpcFire", net::RpcTarget::Others, {net::Value(muzzle->position().toValue()), net::Value(target.toValue())});
    if (bullets <= 0) {
        // Stays false until Reload finishes on the owner, so Fire can't start a second reload
        // meanwhile.
        canFire = false;
        StartTask(Reload());
    } else if (FollowingShoots > 5 && rnd.Range(0, 15) > 12) {
        FollowingShoots = 0;
        attackTime += rnd.Range(0.01f, 5.0f);
    }
    // TargetControll reads this before it changes the upper-body animation, and RandomPatrol
    // clears it.
    isFiring_ = true;
}

void vg_AIShooterWeapon::ShotEffects() {
    if (FireSource && Weapon) {
        FireSource->pitch = world().random().Range(0.85f, 1.1f);
        if (!Weapon->FireAudio.empty()) FireSource->PlayOneShot(Weapon->FireAudio);
    }
}

void vg_AIShooterWeapon::RpcFire(Vector3 pos, Vector3 look) {
    // Summing the components catches a NaN or infinity in any one of them before it reaches a
    // transform.
    if (!Weapon || !std::isfinite(pos.x + pos.y + pos.z + look.x + look.y + look.z)) return;
    if (Anim) Anim->SetInteger("UpperState", 1);
    if (vg_ObjectPooling* pool = vg_ObjectPooling::Instance())
        if (engine::GameObject* b = pool->Instantiate("bullet", pos, engine::Quaternion::identity())) {
            b->transform()->LookAt(look);
            // Works on a copy so that m_BulletData keeps its own values. Damage is zeroed because
            // the owner's bullet does the harm; otherwise one shot would count on each peer.
            BulletData d = m_BulletData;
            d.Damage = 0;
            d.isNetwork = true;
            d.Position = transform()->position();
            d.WeaponID = Weapon->GunID;
            if (auto* c = b->GetComponent<vg_Bullet>()) c->SetUp(d);
        }
    ShotEffects();
}

engine::Task vg_AIShooterWeapon::Reload() {
    // Runs on every peer, but only the owner announces it; a copy started by RpcReload therefore
    // doesn't send the call again.
    if (net::NetworkView* v = networkView(); isMine() && v && network() && network()->inRoom())
        v->RPC("RpcReload", net::RpcTarget::Others);
    co_await engine::WaitForSeconds(kReloadStartSeconds);
    if (Anim) Anim->SetInteger("UpperState", 2);
    size_t clips = Weapon ? Weapon->ReloadAudio.size() : 0;
    // The reload lasts as long as its sounds: three clips take 0.25 + 3 * 0.5 = 1.75 seconds.
    for (size_t i = 0; i < clips; ++i) {
        if (FireSource) FireSource->PlayOneShot(Weapon->ReloadAudio[i]);
        co_await engine::WaitForSeconds(kReloadClipSeconds);
    }
    if (Anim) Anim->SetInteger("UpperState", 0);
    // Copies stop after the animation and sounds; ammunition and canFire are the owner's state.
    if (!isMine()) co_return;
    canFire = true;
    bullets = Weapon ? Weapon->Bullets : 0;
}

void vg_AIShooterWeapon::RpcReload() {
    // The owner is already running its own Reload and must not start another.
    if (!isMine()) StartTask(Reload());
}

// With copy false the velocity and forward arguments are replaced at release; with copy true they
// are the owner's values and are used as they came.
engine::Task vg_AIShooterWeapon::ThrowGrenade(bool copy, Vector3 velocity, Vector3 forward) {
    if (Anim) {
        Anim->SetInteger("UpperState", 2);
        Anim->SetTrigger("Grenade");
    }
    if (Weapon) attackTime = Now() + Weapon->AttackRate;
    // Lets the arm swing before the grenade appears.
    co_await engine::WaitForSeconds(0.7f);
    engine::Transform* from = GrenadeFirePoint ? GrenadeFirePoint.get() : transform();
    engine::GameObject* g = engine::Resources::Instantiate(Grenade, from->position(), transform()->root()->rotation());
    if (!g) {
        world().log().Error("Bot grenade: no template " + Grenade);
        // Ends before the count is lowered, so a missing template costs no grenade.
        co_return;
    }
    BulletData d;
    d.Damage = 100;
    d.isNetwork = copy;
    d.Position = transform()->position();
    d.WeaponID = 0;
    d.Spread = 2;
    d.MaxSpread = 3;
    d.Speed = GrenadeSpeed;
    d.LifeTime = 5;
    d.WeaponName = "Grenade";
    if (auto* p = g->GetComponent<vg_Projectile>()) {
        p->SetUp(d);
        // The blast credits this bot, not the player of the peer it explodes on.
        if (AI) p->AISetUp(AI->ViewID(), AI->AITeam, AI->AIName());
    }
    if (!copy && AI) {
        // Aimed after the wait, at where the target is on release and not where it was when the
        // throw began.
        velocity = GetVelocity(AI->TargetPosition());
        forward = AI->TargetPosition() - g->transform()->position();
        --Grenades;
        ++GrenadesThrown;
        if (net::NetworkView* v = networkView(); v && network() && network()->inRoom())
            v->RPC("FireGrenadeRPC", net::RpcTarget::Others,
                   {net::Value(velocity.toValue()), net::Value(forward.toValue())});
    }
    if (auto* body = g->GetComponent<engine::Rigidbody>()) {
        body->setVelocity(velocity);
        body->AddRelativeTorque(Vector3::right() * -5500.0f);
    }
    // A zero vector has no direction to face.
    if (forward.sqrMagnitude() > 1e-6f) g->transform()->setForward(forward);
}

void vg_AIShooterWeapon::ThrowGrenadeAtTarget() {
    if (Grenades > 0) StartTask(ThrowGrenade(false, {}, {}));
}

void vg_AIShooterWeapon::FireGrenadeRPC(Vector3 velocity, Vector3 forward) {
    if (!std::isfinite(velocity.x + velocity.y + velocity.z + forward.x + forward.y + forward.z)) return;
    // The limit is 15 * 4 = 60.
    if (velocity.magnitude() > kLaunchSpeed * 4) return;  // no honest throw is this fast
    StartTask(ThrowGrenade(true, velocity, forward));
}

Vector3 vg_AIShooterWeapon::GetVelocity(Vector3 target) const {
    Vector3 p = const_cast<vg_AIShooterWeapon*>(this)->transform()->position();
    Vector3 g = engine::PhysicsWorld::Of(const_cast<vg_AIShooterWeapon*>(this)->world()).settings().gravity;
    // Solves d = v*T + g*T*T/2 for a launch speed of 15. Requiring that length of v gives a
    // quadratic in T squared, and disc tells whether it has a real solution.
    Vector3 d = target - p;
    float speed2 = kLaunchSpeed * kLaunchSpeed;
    float b = speed2 + Vector3::Dot(d, g);
    float g2 = g.sqrMagnitude();
    float disc = b * b - g2 * d.sqrMagnitude();
    // A negative disc means the target is out of reach at this speed, which on flat ground with
    // gravity 9.81 is beyond about 22.9. Zero gravity would divide by zero below. Both cases get a
    // plain lob toward the target, rising 0.7 for each 1 forward.
    if (disc < 0 || g2 <= 0) {
        Vector3 dir{d.x, 0, d.z};
        dir = dir.normalized();
        dir.y = 0.7f;
        return dir * kLaunchSpeed;
    }
    // The plus sign takes the longer flight, the high arc. For a target 10 away on level ground
    // with gravity 9.81, T is about 2.98 and the velocity about 3.4 forward and 14.6 up, which has
    // length 15.
    float T = std::sqrt(2 * (b + std::sqrt(disc)) / g2);
    return d / T - g * (T / 2);
}

}  // namespace orva::game
