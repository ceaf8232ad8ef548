// vg_AIShooterWeapon.h -- a bot's weapons: one chosen per life by the master, pooled bullets fired at the
// agent's target with harmless copies on the other peers, reloads, and grenades on a ballistic arc.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "engine/core/Transform.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/weapons/BulletData.h"
#include "net/client/RoomClient.h"

namespace orva::engine {
class Animator;
class AudioSource;
}  // namespace orva::engine

namespace orva::game {

class vg_AIShooterAgent;
struct vg_GunInfo;

struct AIWeapon {
    std::string Name;
    int GunID = 0;
    int Bullets = 30;
    float AttackRate = 3;
    float Damage = 20;
    std::string BulletName = "Bullet";
    engine::Handle<engine::GameObject> WeaponObject;
    engine::Handle<engine::Transform> FirePoint;
    engine::Handle<engine::GameObject> MuzzleFlash;
    std::string FireAudio;
    std::vector<std::string> ReloadAudio;
    const vg_GunInfo* Info() const;
};

class vg_AIShooterWeapon : public vg_NetworkHelper, public net::InRoomCallbacks {
  public:
    enum class FireReason : int32_t { Normal = 0, OnMove = 1, Forced = 2 };
    static void Bind();

    // ---- designer settings ----
    int Grenades = 3;
    float GrenadeSpeed = 50;
    std::vector<AIWeapon> m_AIWeapons;
    std::string Grenade = "FragGrenade";  // template of the thrown grenade
    engine::Handle<engine::Transform> GrenadeFirePoint;
    engine::Handle<engine::AudioSource> FireSource;

    // ---- lifetime: this bot's life ----
    int bullets = 0;
    bool canFire = true;
    float attackTime = 0;
    int FollowingShoots = 0;
    vg_AIShooterAgent* AI = nullptr;
    engine::Animator* Anim = nullptr;
    engine::Handle<engine::GameObject> bullet;
    AIWeapon* Weapon = nullptr;
    int WeaponID = -1;
    BulletData m_BulletData;
    int ShotsFired = 0;    // real shots of this bot on this peer (tests, sim report)
    int GrenadesThrown = 0;

    bool isFiring() const { return isFiring_; }
    void setIsFiring(bool v) { isFiring_ = v; }
    engine::Transform* FirePoint();
    void Fire(FireReason fireReason);
    // Starts a throw at the agent's target (the fire decision's grenade chance ends here).
    void ThrowGrenadeAtTarget();
    engine::Vector3 GetVelocity(engine::Vector3 target) const;

    // ---- remote calls ----
    void SyncAIWeapon(int ID);
    void RpcFire(engine::Vector3 pos, engine::Vector3 look);
    void RpcReload();
    void FireGrenadeRPC(engine::Vector3 velocity, engine::Vector3 forward);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void onPlayerEnteredRoom(const net::Player& p) override;

  private:
    float Now() const;
    void ShotEffects();
    engine::Task Reload();
    engine::Task ThrowGrenade(bool copy, engine::Vector3 velocity, engine::Vector3 forward);
    bool isFiring_ = false;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
