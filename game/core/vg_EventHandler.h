// vg_EventHandler.h -- the game's static event bus: local happenings announced to unrelated listeners.
//
// The events are world-local statics (one set per simulated device). Listeners add a handler when
// enabled and remove it when disabled:
//   token_ = vg_EventHandler::OnRoundEnd().Add([this] { ... });   // OnEnable
//   vg_EventHandler::OnRoundEnd().Remove(&token_);                 // OnDisable
#pragma once

#include <string>

#include "engine/core/Transform.h"
#include "engine/core/Vector3.h"
#include "game/core/DamageData.h"
#include "game/core/Event.h"
#include "game/core/LocalKillInfo.h"
#include "game/core/vg_OnPickUpInfo.h"

namespace orva::game {

class vg_EventHandler {
  public:
    using FallEvent = Event<float>;
    using KillFeedEvent =
        Event<const std::string&, const std::string&, const std::string&, const std::string&, int, int>;
    using PickUpEvent_ = Event<int>;
    using KitAirEvent_ = Event<engine::Vector3, int>;
    using KitAmmoEvent = Event<int, int, int>;
    using KillEvent_ = Event<const LocalKillInfo&>;
    using SimpleEvent = Event<>;
    using DamageEvent = Event<const DamageData&>;
    using ShakeEvent = Event<float, float, float, bool>;
    using EffectChangeEvent = Event<bool, bool, bool, bool, bool>;
    using PickUpGunEvent = Event<const vg_OnPickUpInfo&>;
    using ChangeWeaponEvent_ = Event<int>;
    using RemoteActorsChangeEvent = Event<engine::Transform*, bool, bool>;

    // ---- events of the current world ----
    static FallEvent& OnFall();          // (m_amount)
    static KillFeedEvent& OnKillFeed();  // (kl, kd, hw, m_team, gid, hs)
    static PickUpEvent_& OnPickUp();     // (Amount)
    static KitAirEvent_& OnKitAir();     // (m_position, type)
    static KitAmmoEvent& OnKitAmmo();    // (bullets, Clips, projectiles)
    static KillEvent_& OnKill();         // (localKill)
    static SimpleEvent& OnRoundEnd();
    static SimpleEvent& OnSmallImpact();
    static DamageEvent& OnDamage();  // (e)
    static SimpleEvent& OnLocalPlayerDeath();
    static SimpleEvent& OnLocalPlayerSpawn();
    static ShakeEvent& OnLocalPlayerShake();               // (amount, duration, intense, aim)
    static EffectChangeEvent& OnEffectChange();            // (chrab, anti, bloom, ssao, motionb)
    static PickUpGunEvent& OnPickUpGun();                  // (e)
    static ChangeWeaponEvent_& OnChangeWeapon();           // (GunID)
    static RemoteActorsChangeEvent& RemoteActorsChange();  // (actor, spawning, isRealPlayer)

    // ---- raise operations: call the handlers, in order, before returning; nothing without handlers ----
    static void EventFall(float m_amount);
    static void KillEvent(const std::string& kl, const std::string& kd, const std::string& hw,
                          const std::string& t_team, int gid, int hs);
    static void PickUpEvent(int t_amount);
    static void KitAirEvent(engine::Vector3 t_position, int type);
    static void OnAmmo(int bullets, int clips, int projectiles);
    static void OnKillEvent(const LocalKillInfo& localKill);
    static void OnRoundEndEvent();
    static void OnSmallImpactEvent();
    static void eDamage(const DamageData& e);
    static void PlayerLocalDeathEvent();
    static void PlayerLocalSpawnEvent();
    static void PlayerLocalShakeEvent(float amount, float duration, float intense, bool aim);
    static void SetEffectChange(bool chrab, bool anti, bool bloom, bool ssao, bool motionb);
    // Same as SetEffectChange (an older name kept for callers that use it).
    static void PlayerLocalSpawnEvent(bool chrab, bool anti, bool bloom, bool ssao, bool motionBlur);
    static void ePickUpGun(const vg_OnPickUpInfo& e);
    static void ChangeWeaponEvent(int GunID);
    static void OnRemoteActorChange(engine::Transform* actor, bool spawning, bool isRealPlayer);
};

}  // namespace orva::game
