/*
 * Carries a hit from the peer that caused it to a health change on every peer, and from there to
 * death. GetDamage gates a hit, SendDamage broadcasts it, and SyncDamage checks it on arrival
 * before ApplyHit takes the damage and calls Die at zero. Health is not accumulated per frame: it
 * is computed from a base value and its time stamp, which SetBase writes and HealthAt reads, so
 * code that changes health must go through SetBase or the next Regenerate overwrites it. Once dead
 * is set, further hits, health messages and regeneration are ignored.
 */
#include "game/player/vg_PlayerDamageManager.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/reflect/Registry.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/hud/vg_DamageIndicator.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_UIReferences.h"
#include "game/player/PropertyCounter.h"
#include "game/player/vg_BodyPartManager.h"
#include "game/player/vg_KillCam.h"
#include "game/player/vg_PlayerAnimations.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_GunManager.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
using engine::Vector3;
constexpr int kFallGunID = 103;
constexpr float kDestroyAfterDeathSeconds = 0.15f;
}  // namespace

void (*vg_PlayerDamageManager::OnKilledByBot)(const std::string&) = nullptr;

void vg_PlayerDamageManager::Bind() {
    using M = vg_PlayerDamageManager;
    // The names given to rpc must match the strings passed to RPC and RpcTo further down, because
    // remote calls are addressed by name.
    reflect::Register<M>("vg_PlayerDamageManager")
        .base<vg_GameComponent>()
        .field("DamageEnabled", &M::DamageEnabled)
        .field("health", &M::health)
        .field("maxHealth", &M::maxHealth)
        .field("StartRegenerateIn", &M::StartRegenerateIn)
        .field("RegenerationSpeed", &M::RegenerationSpeed)
        .field("SpawnProtectedTime", &M::SpawnProtectedTime)
        .field("DeathIconShowTime", &M::DeathIconShowTime)
        .field("ShakeTime", &M::ShakeTime)
        .field("ShakeAmount", &M::ShakeAmount)
        .field("HitsSound", &M::HitsSound)
        .field("InjuredSounds", &M::InjuredSounds)
        .field("DeathSound", &M::DeathSound)
        .field("KillCamTemplate", &M::KillCamTemplate)
        .field("BodyManager", &M::BodyManager)
        .field("HealthTextUI", &M::HealthTextUI)
        .method("GetFallDamage", &M::GetFallDamage)
        .method("Suicide", &M::Suicide)
        // Any shooter may send a hit; SyncDamage checks the attacker itself (HitGuard).
        .rpc("SyncDamage", &M::SyncDamage, reflect::RpcAuthority::Anyone)
        .rpc("PickUpHealth", &M::PickUpHealth, reflect::RpcAuthority::Owner)
        .rpc("RpcSyncHealth", &M::RpcSyncHealth, reflect::RpcAuthority::Owner)
        .method("ProtectCount", &M::ProtectCount)
        .method("RepeatDamage", &M::RepeatDamage)
        .method("DestroyAfterDeath", &M::DestroyAfterDeath);
}

bool vg_PlayerDamageManager::isLocal() const {
    net::NetworkView* v = networkView();
    return !v || v->isMine();
}

// ---- lifecycle ----

void vg_PlayerDamageManager::Awake() {
    vg_GameComponent::Awake();
    controller_ = GetComponent<engine::CharacterController>();
    if (!BodyManager) BodyManager = gameObject()->GetComponentInChildren<vg_BodyPartManager>(true);
    if (vg_GameData* data = vg_GameData::Instance()) HealthRegeneration = data->HealthRegeneration;
    protecTime = SpawnProtectedTime;
    TimeToRegenerate = StartRegenerateIn;
    // At creation, not in Start: a health announcement dispatched with the instantiation (a late
    // joiner's first batch) lands before the first frame and must not be reset by it.
    health = baseHealth_ = maxHealth;
}

void vg_PlayerDamageManager::Start() {
    // The local object takes the player's nickname here; kill lines and the remote-side kill
    // credit work with such names.
    if (isLocal() && isConnected()) {
        vg_GameManager::Statics().isAlive = true;
        if (net::RoomClient* c = network()) gameObject()->setName(c->nickName());
        UpdateUI();
    }
    if (protecTime > 0) StartTask(ProtectCount());
}

void vg_PlayerDamageManager::OnEnable() {
    vg_GameComponent::OnEnable();
    // The client is remembered so that OnDisable unregisters from the same one, even if network()
    // returns something else by then.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
    if (!isLocal()) return;
    if (net::NetworkView* v = networkView()) vg_GameManager::Statics().m_view = v->viewId();
    pickUpToken_ = vg_EventHandler::OnPickUp().Add([this](int amount) { OnPickUp(amount); });
    roundEndToken_ = vg_EventHandler::OnRoundEnd().Add([this] { DamageEnabled = false; });
    // Just the locally controlled character listens, so damage events raised on this peer land on
    // its own player and not on the remote copies.
    damageToken_ = vg_EventHandler::OnDamage().Add([this](const DamageData& e) { GetDamage(e); });
    subscribed_ = true;
}

void vg_PlayerDamageManager::OnDisable() {
    vg_GameComponent::OnDisable();
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    // Tests the flag rather than isLocal(), so the tokens are removed exactly when they were
    // added, even if ownership reads differently during teardown.
    if (!subscribed_) return;
    vg_EventHandler::OnPickUp().Remove(&pickUpToken_);
    vg_EventHandler::OnRoundEnd().Remove(&roundEndToken_);
    vg_EventHandler::OnDamage().Remove(&damageToken_);
    subscribed_ = false;
}

void vg_PlayerDamageManager::OnDestroy() {
    // May repeat an earlier OnDisable; client_ is then null and subscribed_ false, so nothing of
    // this class is unregistered twice.
    OnDisable();
    vg_GameComponent::OnDestroy();
}

// Counts down on every peer because CanSend reads protecTime on the attacker's copy of the victim;
// the on-screen count is the owner's alone. With 3 seconds set, the display gets 2, 1 and 0, and
// hits pass from 0 on.
engine::Task vg_PlayerDamageManager::ProtectCount() {
    while (protecTime > 0) {
        co_await engine::WaitForSeconds(1);
        --protecTime;
        if (!isLocal()) continue;
        if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->OnSpawnCount(protecTime);
    }
}

// ---- sending hits (attacker's peer) ----

bool vg_PlayerDamageManager::CanSend() const {
    // These are this peer's views of the victim, so the attacker decides whether a hit counts
    // before it is broadcast. Without a game manager there is no waiting phase to respect.
    if (!DamageEnabled || protecTime >= 1 || dead) return false;
    vg_GameManager* gm = vg_GameManager::Instance();
    return !gm || gm->GameMatchState != MatchState::Waiting;
}

void vg_PlayerDamageManager::GetDamage(const DamageData& e) {
    if (CanSend()) {
        SendDamage(e);
        return;
    }
    // A hit that may not count still shows on a remote body.
    if (!isLocal() && BodyManager && BodyManager->PlayerAnimation) BodyManager->PlayerAnimation->OnGetHit();
}

void vg_PlayerDamageManager::SendDamage(const DamageData& e) {
    net::NetworkView* v = networkView();
    net::RoomClient* c = network();
    int sender = c && c->localPlayer() ? c->localPlayer()->actorNumber : 0;
    // The order and types must match SyncDamage's parameters, as the receiving side unpacks the
    // array by position.
    net::ValueArray args{net::Value(e.Damage),         net::Value(e.From),
                         net::Value(int32_t(e.Cause)), net::Value(e.Direction.toValue()),
                         net::Value(e.isHeadShot),     net::Value(int32_t(e.GunID)),
                         net::Value(int32_t(sender))};
    // Without a view or a room, or when the call cannot be sent, the hit is applied directly here,
    // so offline play follows the same path from SyncDamage on.
    if (!v || !c || !c->inRoom() || !v->RPC("SyncDamage", net::RpcTarget::AllBuffered, args))
        SyncDamage(e.Damage, e.From, static_cast<int>(e.Cause), e.Direction, e.isHeadShot, e.GunID, sender);
}

void vg_PlayerDamageManager::GetFallDamage(float damage) {
    // Protection, death and the waiting phase are tested here because this calls SendDamage
    // directly, past CanSend.
    if (!isLocal() || protecTime >= 1 || dead) return;
    vg_GameManager* gm = vg_GameManager::Instance();
    if (gm && gm->GameMatchState == MatchState::Waiting) return;
    DamageData e;
    e.Damage = damage;
    e.From = LocalName();
    e.Cause = DamageCause::FallDamage;
    // A point 5 below and 1 behind the character: facing along z at (10, 0, 10) it is (10, -5, 9).
    e.Direction = transform()->position() - transform()->TransformDirection({0, 5, 1});
    e.GunID = kFallGunID;
    SendDamage(e);
}

void vg_PlayerDamageManager::DoRepetingDamage(int damage, int each, const DamageData* info) {
    // One repeating source at a time: a new one replaces the old instead of stacking with it.
    CancelRepetingDamage();
    DamageData d;
    if (info) {
        // Copied, since the task goes on after this call returns and the caller's object may be
        // gone by then.
        d = *info;
    } else {
        d.Cause = DamageCause::Map;
        d.Direction = Vector3();
    }
    d.Damage = static_cast<float>(damage);
    // An interval of at least one second keeps a zero or negative value from turning the loop into
    // a hit per frame.
    repeating_ = StartTask(RepeatDamage(damage, static_cast<float>(std::max(each, 1)), d));
}

void vg_PlayerDamageManager::CancelRepetingDamage() {
    if (IsTaskRunning(repeating_)) StopTask(repeating_);
    repeating_ = {};
}

engine::Task vg_PlayerDamageManager::RepeatDamage(int, float each, DamageData info) {
    // Hits first and waits afterwards. Each round goes through GetDamage again, so protection or a
    // disabled state skips single hits without ending the loop; death ends it. The amount travels
    // in info.Damage.
    while (!dead) {
        GetDamage(info);
        co_await engine::WaitForSeconds(each);
    }
}

void vg_PlayerDamageManager::Suicide() {
    if (!isLocal() || !vg_GameManager::Statics().isAlive) return;
    DamageData e;
    // Five times the default maxHealth. The hit still goes through GetDamage, so spawn protection
    // holds it back, and From is the player's own name, which Die recognises as a self-kill.
    e.Damage = 500;
    e.From = LocalName();
    e.Direction = transform()->position();
    e.Cause = DamageCause::Player;
    e.GunID = 0;
    GetDamage(e);
}

// ---- applying hits (every peer) ----

// ---- health over the relay's clock ----
//
// Regeneration is a function of the relay-stamped time since the last hit, the same on every peer: a hit
// first brings the health up to what regeneration gave since the previous hit, then takes its damage. Each
// peer regenerating on its own frames (and the owner announcing it now and then) would leave the copies a
// few points behind the owner, so a hit could kill a copy and not the player himself.

int64_t vg_PlayerDamageManager::ServerNowMs() const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    if (rpc && rpc->serverTimeMs) return rpc->serverTimeMs;
    net::RoomClient* c = network();
    if (c && c->inRoom()) return c->serverTimeMs();
    return static_cast<int64_t>(world().time().timeAsDouble() * 1000);
}

float vg_PlayerDamageManager::HealthAt(int64_t serverMs) const {
    // A zero stamp means there has been no hit or pick-up yet, so there is no moment to regenerate
    // from.
    if (!HealthRegeneration || baseStampMs_ == 0) return baseHealth_;
    // The delay in real seconds of a counter that runs at 1.15 per second: 4 / 1.15 is about 3.48.
    float delay = StartRegenerateIn / 1.15f;
    // Subtracted as 64-bit integers before the conversion, because a float cannot hold a large
    // millisecond stamp exactly. Ten seconds after a hit that left 60, since is about 6.52 and the
    // result 60 + 3 * 6.52 = 79.57.
    float since = static_cast<float>(serverMs - baseStampMs_) / 1000.0f - delay;
    if (since <= 0) return baseHealth_;
    return std::min(maxHealth, baseHealth_ + RegenerationSpeed * since);
}

// Moves the base, which also restarts the regeneration delay; a pick-up therefore pauses
// regeneration just as a hit does.
void vg_PlayerDamageManager::SetBase(float h, int64_t serverMs) {
    baseHealth_ = h;
    baseStampMs_ = serverMs;
    health = h;
}

void vg_PlayerDamageManager::SyncDamage(float damage, const std::string& killer, int cause,
                                        Vector3 m_direction, bool isHeatShot, int weaponID, int m_sender) {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    HitClaim claim{damage,
                   killer,
                   static_cast<DamageCause>(cause),
                   weaponID,
                   rpc ? rpc->sender : 0,
                   rpc ? rpc->serverTimeMs : 0,
                   m_direction};
    // Refuses numbers outside the enum's range, and 2 within it, before the cause is used to
    // choose sounds and texts.
    if (cause < 0 || cause > static_cast<int>(DamageCause::Fire) || cause == 2) {
        HitGuard::Report(claim, "no damage cause " + std::to_string(cause));
        return;
    }
    // Spawn protection is the shooter's check (CanSend): each peer's own protection count starts when its
    // copy was created, so applying it here would let peers disagree about a hit near its end.
    if (dead) return;
    // An empty string means accepted; anything else is the reason, which is logged while the
    // health stays untouched. The guard belongs to this copy, so each character has its own.
    if (std::string why = guard_.Check(claim, *this); !why.empty()) {
        HitGuard::Report(claim, why);
        return;
    }
    // The sender known to the relay takes precedence over the one in the arguments, which serves
    // when the method is called directly.
    ApplyHit(damage, killer, claim.cause, m_direction, isHeatShot, weaponID, rpc ? rpc->sender : m_sender);
}

// Shared by all peers, with the feedback split: the attacker's peer shows the hit marker, the
// victim's peer the shake, overlay and indicator. The health arithmetic must stay identical
// everywhere, or peers would disagree about a death.
void vg_PlayerDamageManager::ApplyHit(float damage, const std::string& killer, DamageCause cause, Vector3 dir,
                                      bool head, int weaponID, int sender) {
    bool local = isLocal();
    if (DamageEnabled && health > 0) {
        net::RoomClient* c = network();
        const net::Player* me = c ? c->localPlayer() : nullptr;
        if (!local && me && sender == me->actorNumber) {
            ++HitsShown;
            if (vg_UCrosshair* cross = vg_UCrosshair::Find()) cross->OnHit();
        }
        if (local) {
            float dt = world().time().deltaTime();
            // The missing health is the one before this hit. For 30 damage at 60 of 100 and a 0.02
            // s frame: (30 + 40 * 0.02 * 3.14) * 0.2, about 6.5, which OnUpdate then drains at 1
            // per second.
            damageAlphaValue += (damage + (maxHealth - health) * dt * engine::Mathf::PI) * 0.2f;
            vg_EventHandler::PlayerLocalShakeEvent(ShakeAmount, ShakeTime, 0.25f, false);
            LastDamageFrom = dir;
            if (auto* indicator = gameObject()->GetComponentInChildren<vg_DamageIndicator>(true))
                indicator->AttackFrom(dir);
            TimeToRegenerate = StartRegenerateIn;
        }
    }
    PlayHitSound(cause);
    if (health > 0) {
        int64_t at = ServerNowMs();
        // Must precede the subtraction. If the last hit left 40 and ten seconds have passed,
        // health is first about 59.6, so a hit of 50 leaves 9.6; subtracting from the old 40 would
        // have killed.
        health = HealthAt(at);
        m_LastShot = killer;
        health -= damage;
        SetBase(health, at);
        if (!local && BodyManager && BodyManager->PlayerAnimation) BodyManager->PlayerAnimation->OnGetHit();
        if (local) UpdateUI();
    }
    if (health <= 0) {
        health = 0;
        Die(m_LastShot, head, cause, weaponID, dir, sender);
        if (local) {
            // Cleared on the victim's peer after Die has done its work; from here on Suicide does
            // nothing.
            vg_GameManager::Statics().isAlive = false;
            vg_EventHandler::PlayerLocalDeathEvent();
        }
    }
}

// Every peer hears the hit where the player stands: a hurt cry for a fall or fire, else an impact.
void vg_PlayerDamageManager::PlayHitSound(DamageCause cause) {
    if (!DamageEnabled) return;
    const bool injured = cause == DamageCause::FallDamage || cause == DamageCause::Fire;
    const std::vector<std::string>& clips = injured ? InjuredSounds : HitsSound;
    if (clips.empty()) return;
    const std::string& clip = clips[world().random().Range(0, static_cast<int>(clips.size()))];
    engine::AudioSource::PlayClipAtPoint(world(), clip, transform()->position(), 1, 30);
}

// Gives the text for the kill line: the weapon's name for kills by a player, bot or explosion,
// else the name of the cause. Without a weapon table the text is empty.
std::string vg_PlayerDamageManager::HowKilled(DamageCause cause, int gunID) const {
    if (cause == DamageCause::Player || cause == DamageCause::Bot || cause == DamageCause::Explosion) {
        vg_GameData* data = vg_GameData::Instance();
        return data && !data->AllWeapons.empty() ? data->GetWeapon(gunID).Name : std::string();
    }
    return std::string(EnumName(cause));
}

void vg_PlayerDamageManager::Die(const std::string& killer, bool isHeat, DamageCause cause, int gunID,
                                 Vector3 hitPos, int sender) {
    // Set first: it makes SyncDamage drop later hits, ends the RepeatDamage loop and stops
    // OnUpdate.
    dead = true;
    if (!DeathSound.empty())
        engine::AudioSource::PlayClipAtPoint(world(), DeathSound, transform()->position(), 1, 30);
    if (controller_) controller_->setEnabled(false);
    bool local = isLocal();
    vg_GameData* data = vg_GameData::Instance();
    vg_PlayerSync* sync = GetComponent<vg_PlayerSync>();
    // The gun is dropped while the character's children are still active; the loop below switches
    // them off.
    if (local && data && data->DropGunOnDeath)
        if (auto* guns = gameObject()->GetComponentInChildren<vg_GunManager>(true)) guns->ThrwoCurrent(true);
    if (BodyManager) {
        if (local) {
            // With the gun dropped there is no holder to hand to the ragdoll; otherwise it gets
            // the root of the networked guns, if there is one.
            engine::Transform* holder =
                data && data->DropGunOnDeath ? nullptr : (sync ? sync->NetGunsRoot() : nullptr);
            BodyManager->SetLocalRagdoll(hitPos, holder, controller_ ? controller_->velocity() : Vector3());
        } else {
            BodyManager->Ragdolled(hitPos, true);
        }
    }
    // Iterates over a copy of the list, since deactivating a child can run code that changes the
    // hierarchy.
    for (engine::Transform* child : std::vector<engine::Transform*>(transform()->children()))
        child->gameObject()->SetActive(false);
    std::string how = HowKilled(cause, gunID);
    if (!local) {
        // On a remote copy just the peer whose player name matches the last attacker books the
        // kill, so it is counted once. The match is by name, not by actor number.
        if (m_LastShot == LocalName()) AddKill(isHeat, how, gunID);
        return;
    }
    AddDeath();
    if (BodyManager) BodyManager->gameObject()->setName("YOU");
    OpenKillCam(killer, cause, sender);
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->OnKillCam(true, killer, gunID);
    std::string team(
        EnumName(vg_GameManager::Instance() ? vg_GameManager::Instance()->LocalPlayerTeam() : Team::All));
    // Falls and suicides have no other peer to announce them, so the victim does. For a kill by
    // another player the line comes from that peer's AddKill.
    if (killer == LocalName()) {
        std::string_view text =
            cause == DamageCause::FallDamage ? vg_GameTexts::DeathByFall : vg_GameTexts::CommittedSuicide;
        vg_EventHandler::KillEvent(LocalName(), "", std::string(text), team, 5, 20);
    }
    // A bot has no peer of its own to run AddKill, so the victim's peer posts the line and credits
    // the bot through the callback, if one is installed.
    if (cause == DamageCause::Bot) {
        vg_EventHandler::KillEvent(killer, gameObject()->name(), how, team, 5, 20);
        if (OnKilledByBot) OnKilledByBot(killer);
    }
    StartTask(DestroyAfterDeath());
}

// The camera stands where the player died; the ragdoll keeps it so that the respawn removes it.
void vg_PlayerDamageManager::OpenKillCam(const std::string& killer, DamageCause cause, int sender) {
    if (!KillCamTemplate) return;
    engine::GameObject* go =
        engine::Instantiate(KillCamTemplate.get(), transform()->position(), transform()->rotation());
    if (!go) return;
    engine::Transform* pelvis = BodyManager ? BodyManager->PelvisBone.get() : nullptr;
    if (vg_KillCam* cam = go->GetComponent<vg_KillCam>()) cam->SetTarget(sender, cause, killer, pelvis);
    if (BodyManager) BodyManager->KillCameraCache = go;
}

engine::Task vg_PlayerDamageManager::DestroyAfterDeath() {
    // The short wait leaves the object alive after Die returns. The task starts on the victim's
    // peer alone, and the removal goes through the session rather than a local destroy.
    co_await engine::WaitForSeconds(kDestroyAfterDeathSeconds);
    if (session()) session()->Destroy(gameObject());
}

// Runs on the killer's peer against its copy of the victim, so gameObject()->name() is the victim
// and LocalName() the killer.
void vg_PlayerDamageManager::AddKill(bool m_heat, const std::string& m_weapon, int W_id) {
    vg_GameManager* gm = vg_GameManager::Instance();
    std::string line = Format("{0} [{1}]", m_heat ? vg_GameTexts::HeadShot : vg_GameTexts::Killed, m_weapon);
    Team team = gm ? gm->LocalPlayerTeam() : Team::All;
    vg_EventHandler::KillEvent(LocalName(), gameObject()->name(), line, std::string(EnumName(team)),
                               m_heat ? 6 : W_id, 30);
    if (m_heat && gm) gm->setHeadshots(gm->Headshots() + 1);
    vg_GameData* data = vg_GameData::Instance();
    int score = data ? data->ScoreReward.ScorePerKill : 0;
    // The head shot reward comes on top of the kill reward: with 100 and 50 configured, a head
    // shot scores 150.
    if (m_heat && data) score += data->ScoreReward.ScorePerHeadShot;
    vg_EventHandler::OnKillEvent(LocalKillInfo{gameObject()->name(), m_weapon, m_heat, score});
    PropertyCounter& tally = PropertyCounter::Of(world());
    tally.AddPlayer(PropertiesKeys::KillsKey, 1);
    tally.AddPlayer(PropertiesKeys::ScoreKey, score);
    // Other modes stop after the personal tally. In TDM the killer's team gains one point in the
    // room, and a team other than Delta or Recon adds nothing.
    if (GetGameMode() != GameMode::TDM) return;
    if (team == Team::Delta) tally.AddRoom(PropertiesKeys::Team1Score, 1);
    if (team == Team::Recon) tally.AddRoom(PropertiesKeys::Team2Score, 1);
}

void vg_PlayerDamageManager::AddDeath() {
    PropertyCounter::Of(world()).AddPlayer(PropertiesKeys::DeathsKey, 1);
}

// ---- health from elsewhere ----

void vg_PlayerDamageManager::OnPickUp(int amount) {
    if (!isLocal() || dead) return;
    // Regeneration up to now is included before the kit is added, and the sum is capped: 80 plus
    // 25 becomes 100 at the default maximum.
    SetBase(std::min(HealthAt(ServerNowMs()) + static_cast<float>(amount), maxHealth), ServerNowMs());
    UpdateUI();
    // Sends the resulting health, not the amount, so the other peers take over the owner's value
    // instead of adding to their own.
    if (net::NetworkView* v = networkView())
        v->RPC("PickUpHealth", net::RpcTarget::OthersBuffered, {net::Value(health)});
}

void vg_PlayerDamageManager::PickUpHealth(float t_amount) {
    // Non-finite values are dropped before the clamp, because NaN compares false with both bounds
    // and would pass through it. A dead copy ignores the message, so late health cannot revive it.
    if (!FromOwner("PickUpHealth") || dead || !std::isfinite(t_amount)) return;
    SetBase(std::clamp(t_amount, 0.0f, maxHealth), ServerNowMs());
}

void vg_PlayerDamageManager::RpcSyncHealth(float _h) {
    if (!FromOwner("RpcSyncHealth") || dead || !std::isfinite(_h)) return;
    SetBase(std::clamp(_h, 0.0f, maxHealth), ServerNowMs());
}

// Health is the owner's to announce; a call relayed from anyone else changes nothing.
bool vg_PlayerDamageManager::FromOwner(const char* call) const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    net::NetworkView* v = networkView();
    // Without a current remote call this is a direct local call, and without a view there is no
    // owner to compare with; both are accepted.
    if (!rpc || !v || rpc->sender == v->ownerActor()) return true;
    world().log().Warning(std::string(call) + " refused: actor " + std::to_string(rpc->sender) +
                          " does not own view " + std::to_string(v->viewId()));
    return false;
}

void vg_PlayerDamageManager::onPlayerEnteredRoom(const net::Player& p) {
    // The owner alone answers, and to the newcomer alone, with the health it has at that moment.
    if (!isLocal() || dead) return;
    if (net::NetworkView* v = networkView()) v->RpcTo("RpcSyncHealth", p.actorNumber, {net::Value(health)});
}

// ---- every frame, owner only ----

void vg_PlayerDamageManager::OnUpdate() {
    if (dead) return;
    Regenerate();
    if (!isLocal()) return;
    float dt = world().time().deltaTime();
    if (damageAlphaValue > 0) {
        // The overlay eases toward a target that itself drains by 1 per second, so it rises
        // quickly after a hit and then fades. When the target runs out, the overlay is cut to 0.
        DamageOverlayAlpha = engine::Mathf::Lerp(DamageOverlayAlpha, damageAlphaValue, dt * 6);
        damageAlphaValue -= dt;
    } else {
        DamageOverlayAlpha = 0;
    }
}

// Every peer shows the regenerated health; only a hit or a pick-up moves the base it grows from.
void vg_PlayerDamageManager::Regenerate() {
    if (!HealthRegeneration || health >= maxHealth) return;
    if (TimeToRegenerate > 0) TimeToRegenerate -= 1.15f * world().time().deltaTime();
    // Recomputed from the base each frame instead of being added to, so frame rate and dropped
    // frames do not change the result.
    health = HealthAt(ServerNowMs());
    if (isLocal()) UpdateUI();
}

// For 79.57 of 100 the label reads 79 with a smaller /100 behind it, and the fill is 0.7957. The
// fill is a fixed 0.01 per point, independent of maxHealth, so 100 health gives 1.
void vg_PlayerDamageManager::UpdateUI() {
    float h = std::clamp(health, 0.0f, 900.0f);
    HealthLabel = std::to_string(static_cast<int>(std::floor(health))) + "<size=12>/" +
                  std::to_string(static_cast<int>(maxHealth)) + "</size>";
    HealthFill = h * 0.01f;
    if (HealthTextUI) HealthTextUI->setText(HealthLabel);
}

}  // namespace orva::game
