// vg_PlayerDamageManager.h -- a player's health on every peer: hits sent as one buffered remote call that
// every peer applies in the order received, spawn protection, regeneration, death and its bookkeeping split
// between the victim's and the killer's peers.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/core/Task.h"
#include "engine/core/Vector3.h"
#include "engine/ui/Text.h"
#include "game/core/DamageData.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"
#include "game/player/HitGuard.h"

namespace orva::engine {
class CharacterController;
}

namespace orva::game {

class vg_BodyPartManager;
class vg_PlayerSync;

class vg_PlayerDamageManager : public vg_GameComponent, public net::InRoomCallbacks {
  public:
    // ---- designer settings ----
    // Rewritten every frame on remote copies by the player synchronisation (team rule); cleared at round end.
    bool DamageEnabled = true;
    float maxHealth = 100;
    float StartRegenerateIn = 4;  // counted down at 1.15 per second
    float RegenerationSpeed = 3;  // health per second
    int SpawnProtectedTime = 3;   // seconds
    float DeathIconShowTime = 5;
    float ShakeTime = 0.07f, ShakeAmount = 2.5f;
    std::vector<std::string> HitsSound, InjuredSounds;
    std::string DeathSound;  // heard by every peer where the player falls
    engine::Handle<engine::GameObject> KillCamTemplate;
    engine::Handle<vg_BodyPartManager> BodyManager;
    engine::Handle<engine::ui::Text> HealthTextUI;

    // ---- lifetime: this character's life ----
    float health = 100;
    bool dead = false;
    std::string m_LastShot;  // attacker of the latest hit
    int protecTime = 3;      // remaining protection seconds
    float TimeToRegenerate = 4;
    bool HealthRegeneration = true;
    float damageAlphaValue = 0;
    float nextHealthSend = 0;
    std::string HealthLabel;  // what the HUD's health text shows (local player)
    int HitsShown = 0;        // hit markers shown on this peer for hits the local player made on this copy
    float DamageOverlayAlpha = 0;
    float HealthFill = 1;            // the HUD health bar
    engine::Vector3 LastDamageFrom;  // where the damage indicator points

    static void Bind();
    // Credits a bot with the kill of this peer's player (the bot folder installs it; the victim's peer
    // decides the kill).
    static void (*OnKilledByBot)(const std::string& botName);

    bool isProtectionEnable() const { return protecTime > 0; }
    // This peer controls the character (or plays offline without a view).
    bool isLocal() const;

    // ---- hits, decided on the attacker's peer ----
    void GetDamage(const DamageData& e);
    void GetFallDamage(float damage);
    void DoRepetingDamage(int damage, int each, const DamageData* info);
    void CancelRepetingDamage();
    void Suicide();

    // ---- remote calls ----
    // Every peer, in the order the relay delivered them; refused (and logged) when no honest peer could send
    // it.
    void SyncDamage(float damage, const std::string& killer, int cause, engine::Vector3 m_direction,
                    bool isHeatShot, int weaponID, int m_sender);
    void PickUpHealth(float t_amount);
    void RpcSyncHealth(float _h);

    // The health-kit event of the local player.
    void OnPickUp(int amount);
    void UpdateUI();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void onPlayerEnteredRoom(const net::Player& p) override;

  private:
    bool CanSend() const;
    bool FromOwner(const char* call) const;
    int64_t ServerNowMs() const;
    float HealthAt(int64_t serverMs) const;
    void SetBase(float h, int64_t serverMs);
    void SendDamage(const DamageData& e);
    void ApplyHit(float damage, const std::string& killer, DamageCause cause, engine::Vector3 dir, bool head,
                  int weaponID, int sender);
    void Die(const std::string& killer, bool isHeat, DamageCause cause, int gunID, engine::Vector3 hitPos,
             int sender);
    void AddKill(bool m_heat, const std::string& m_weapon, int W_id);
    void AddDeath();
    void Regenerate();
    void PlayHitSound(DamageCause cause);
    std::string HowKilled(DamageCause cause, int gunID) const;
    engine::Task ProtectCount();
    engine::Task RepeatDamage(int damage, float each, DamageData info);
    engine::Task DestroyAfterDeath();
    void OpenKillCam(const std::string& killer, DamageCause cause, int sender);

    HitGuard guard_;
    // Health after the latest hit or pick-up and the relay time it happened (0: none yet, full health).
    float baseHealth_ = 100;
    int64_t baseStampMs_ = 0;
    engine::TaskHandle repeating_;
    engine::CharacterController* controller_ = nullptr;
    net::RoomClient* client_ = nullptr;
    EventToken pickUpToken_, roundEndToken_, damageToken_;
    bool subscribed_ = false;
};

}  // namespace orva::game
