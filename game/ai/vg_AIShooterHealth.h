// vg_AIShooterHealth.h -- a bot's health: every hit goes out as one remote call that every peer applies in
// the same order (refused when no honest peer could send it), the reaction, and the death with its credit to
// the killer, the records and the team score; the master hands the dead bot to the manager for respawn.
#pragma once

#include <map>
#include <string>

#include "engine/core/Task.h"
#include "engine/core/Vector3.h"
#include "game/core/DamageData.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::game {

class vg_AIAnimation;
class vg_AIMananger;
class vg_AIShooterAgent;

class vg_AIShooterHealth : public vg_NetworkHelper {
  public:
    static void Bind();
    // Hits per second one sender may claim on one bot, and the burst allowed (shotgun pellets, bursts).
    static constexpr double kHitsPerSecond = 20;
    static constexpr double kHitBurst = 36;

    int Health = 100;
    std::string DeathIcon;
    std::string DeathSound;  // heard by every peer where the bot falls
    vg_AIShooterAgent* Agent = nullptr;
    vg_AIMananger* AIManager = nullptr;
    int LastActorEnemy = -1;
    vg_AIAnimation* AIAnim = nullptr;
    int m_RepetingDamage = 1;
    DamageData RepetingDamageInfo;
    bool hasRepetingInfo = false;
    std::string LastKiller;  // who killed this bot, as the kill feed names it

    bool dead() const;
    void DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int vi, bool fromBot, int team,
                  bool ishead);
    void DoRepetingDamage(int damage, int each, const DamageData* info);
    // What a fire area calls by name (it passes no record).
    void DoRepetingDamageFromArea(int damage, int each) { DoRepetingDamage(damage, each, nullptr); }
    void CancelRepetingDamage();
    void MakeDamageRepeting();

    // ---- remote calls ----
    void RpcDoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                     bool ishead);
    void RpcSync(int _health);

    void Awake() override;

  private:
    std::string CheckHit(int damage, const std::string& wn, int viewID, bool fromBot);
    void Retarget(engine::Vector3 direction, int viewID);
    int LocalView() const;
    void Die(const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot, bool ishead);
    void LocalKill(const std::string& wn, bool ishead);
    void MasterDeath(const std::string& wn, int viewID, bool fromBot);
    void ShowDeathIcon();
    struct Bucket {
        double tokens = kHitBurst;
        int64_t atMs = 0;
    };
    std::map<int, Bucket> buckets_;  // per sender
};

}  // namespace orva::game
