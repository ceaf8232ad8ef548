/*
 * Carries a hit on a bot from the claim to the death. DoDamage drops hits that don't count and
 * sends the rest to the room as RpcDoDamage, where each peer runs CheckHit, lowers Health and then
 * either retargets or calls Die. Die splits the credit: LocalKill runs where the killing player
 * lives, MasterDeath where the bot is controlled. Agent->death is the shared flag that stops
 * further hits, and burns pass through DoDamage like other damage. Awake has to find Agent first,
 * because without one the bot counts as dead.
 */
#include "game/ai/vg_AIShooterHealth.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIAnimation.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/hud/vg_ClampIcon.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoundTime.h"
#include "game/player/PropertyCounter.h"
#include "game/player/vg_DrawName.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

namespace {
// Upper limit on the number of rate buckets that CheckHit keeps.
constexpr size_t kMaxSenders = 64;
constexpr int kFixedHitDamage = 100;  // head hit boxes and grenades
constexpr float kDeathIconSeconds = 5, kDeathIconSize = 20;
}  // namespace

// These names are the strings used by the remote calls and timers in this class, so renaming one
// means changing both places. DoRepetingDamage is bound to the two-argument wrapper, which
// supplies a null record.
void vg_AIShooterHealth::Bind() {
    using H = vg_AIShooterHealth;
    reflect::Register<H>("vg_AIShooterHealth")
        .base<vg_NetworkHelper>()
        .field("Health", &H::Health)
        .field("DeathIcon", &H::DeathIcon)
        .field("DeathSound", &H::DeathSound)
        .method("DoDamage", &H::DoDamage)
        .method("DoRepetingDamage", &H::DoRepetingDamageFromArea)
        .method("MakeDamageRepeting", &H::MakeDamageRepeting)
        .method("CancelRepetingDamage", &H::CancelRepetingDamage)
        // Any peer may hurt a bot; RpcDoDamage checks who the attacker is and what it could deal.
        .rpc("RpcDoDamage", &H::RpcDoDamage, reflect::RpcAuthority::Anyone)
        .rpc("RpcSync", &H::RpcSync, reflect::RpcAuthority::Master);
}

void vg_AIShooterHealth::Awake() {
    Agent = GetComponent<vg_AIShooterAgent>();
    AIAnim = gameObject()->GetComponentInChildren<vg_AIAnimation>(true);
}

// A missing agent counts as dead, so code that runs after this check may use Agent freely.
bool vg_AIShooterHealth::dead() const { return !Agent || Agent->death; }

// Runs on the peer that claims the hit. The team is the attacker's and is used only for the
// friendly-fire test here; it isn't sent on.
void vg_AIShooterHealth::DoDamage(int damage, const std::string& wn, Vector3 direction, int vi, bool fromBot,
                                  int team, bool ishead) {
    if (dead()) return;
    // Between rounds nothing counts (the scores were just reset), as for players.
    if (vg_RoundTime* round = vg_RoundTime::Instance(); round && round->isFinish) return;
    if (GetGameMode() == GameMode::TDM && static_cast<Team>(team) == Agent->AITeam) return;
    net::NetworkView* v = networkView();
    net::RoomClient* c = network();
    // The order must match the parameters of RpcDoDamage.
    net::ValueArray args{net::Value(int32_t(damage)), net::Value(wn),       net::Value(direction.toValue()),
                         net::Value(int32_t(vi)),     net::Value(fromBot), net::Value(ishead)};
    // With no room, or when the send fails, the hit is applied directly on this peer so that
    // offline play still works.
    if (!v || !c || !c->inRoom() || !v->RPC("RpcDoDamage", net::RpcTarget::All, args))
        RpcDoDamage(damage, wn, direction, vi, fromBot, ishead);
}

// What no honest peer sends: bot damage from anyone but the master, player damage from anyone but the
// attacking character's owner, more than a weapon deals, or hits faster than guns fire. Every peer sees the
// same calls with the same relay times, so every peer refuses the same ones.
std::string vg_AIShooterHealth::CheckHit(int damage, const std::string& wn, int viewID, bool fromBot) {
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    // Outside a remote call there is no sender to check, as when DoDamage applies the hit
    // directly. An empty string means accepted; any other text is the reason that gets logged.
    if (!rpc || rpc->sender == 0) return {};
    net::RoomClient& c = s->client();
    if (damage < 0) return "negative damage";
    // The limit is the larger of 100 and the strongest gun's Damage plus 20: a gun of 95 raises it
    // to 115, while a gun of 60 leaves it at 100.
    int most = kFixedHitDamage;
    if (vg_GameData* data = vg_GameData::Instance())
        for (const vg_GunInfo& g : data->AllWeapons) most = std::max(most, static_cast<int>(g.Damage) + 20);
    if (damage > most) return "damage " + std::to_string(damage) + " above any weapon's";
    const net::Player* master = c.masterClient();
    if (fromBot) {
        if (!master || rpc->sender != master->actorNumber) return "bot damage not from the master";
    } else {
        net::NetworkView* attacker = s->Find(viewID);
        if (!attacker || attacker->ownerActor() != rpc->sender) return "sender is not the attacker's peer";
    }
    // Makes room for a new sender by dropping the entry with the lowest number, so the map never
    // grows past kMaxSenders.
    if (buckets_.size() >= kMaxSenders && !buckets_.count(rpc->sender)) buckets_.erase(buckets_.begin());
    Bucket& b = buckets_[rpc->sender];
    // A new bucket starts full, and its zero time marks it as new; stamping it now keeps the first
    // refill at zero.
    if (b.atMs == 0) b.atMs = rpc->serverTimeMs;
    double elapsed = std::max<int64_t>(0, rpc->serverTimeMs - b.atMs) / 1000.0;
    // A sender can land 36 hits at one instant; half a second later 10 more tokens have come back,
    // and the total never exceeds 36.
    b.tokens = std::min(kHitBurst, b.tokens + elapsed * kHitsPerSecond);
    // The clock only moves forward, so a call with an earlier relay time neither adds tokens nor
    // lets the same span be counted twice.
    b.atMs = std::max(b.atMs, rpc->serverTimeMs);
    // A refused hit costs no token.
    if (b.tokens < 1) return "hits faster than any gun fires";
    b.tokens -= 1;
    (void)wn;
    return {};
}

void vg_AIShooterHealth::RpcDoDamage(int damage, const std::string& wn, Vector3 direction, int viewID,
                                     bool fromBot, bool ishead) {
    if (dead()) return;
    if (std::string why = CheckHit(damage, wn, viewID, fromBot); !why.empty()) {
        world().log().Warning("RpcDoDamage refused on " + Agent->AIName() + ": " + why);
        return;
    }
    // One NaN or infinite component spoils the whole sum, so a single test covers all three. The
    // bot's own position stands in for the bad value.
    if (!std::isfinite(direction.x + direction.y + direction.z)) direction = transform()->position();
    Health -= damage;
    // Compared before LastActorEnemy is overwritten: being hit by somebody new ends the grudge
    // against the previous attacker, and Retarget may then start another.
    if (viewID != LastActorEnemy) Agent->personal = false;
    LastActorEnemy = viewID;
    // Only the peer whose own player fired shows the hit on its crosshair.
    if (!fromBot && viewID > 0 && viewID == LocalView())
        if (vg_UCrosshair* cross = vg_UCrosshair::Find()) cross->OnHit();
    // Movement belongs to the controlling peer, so only that one reacts. This comes before the
    // death test, and Die then clears any path the reaction set.
    if (Agent->Controls()) Agent->OnGetHit(direction);
    if (Health < 1) {
        Die(wn, direction, viewID, fromBot, ishead);
        return;
    }
    Retarget(direction, viewID);
    if (AIAnim) AIAnim->OnGetHit();
}

// The local player's character id (the cached one is unset while its damage manager is enabled).
int vg_AIShooterHealth::LocalView() const {
    // Prefers the view of the live character and falls back to the cached id when there is none.
    vg_GameManager* gm = vg_GameManager::Instance();
    if (auto* v = gm && gm->OurPlayer ? gm->OurPlayer->GetComponent<net::NetworkView>() : nullptr) return v->viewId();
    return vg_GameManager::Statics().m_view;
}

void vg_AIShooterHealth::Retarget(Vector3, int viewID) {
    vg_GameManager* gm = vg_GameManager::Instance();
    engine::Transform* attacker = gm ? gm->FindActor(viewID) : nullptr;
    if (!attacker) {
        // A bot attacker is not among the match manager's characters by id; its aim point is.
        if (net::NetworkSession* s = session())
            if (net::NetworkView* v = s->Find(viewID))
                if (auto* a = v->GetComponent<vg_AIShooterAgent>(); a && !a->death)
                    attacker = a->AimTarget ? a->AimTarget.get() : a->transform();
    }
    // An unknown attacker changes nothing, and a bot hurt by itself must not become its own
    // target.
    if (!attacker || attacker->root() == transform()) return;
    if (!Agent->Target) {
        Agent->Target = attacker;
        Agent->personal = true;
    } else if (Agent->Target.get() != attacker) {
        float toTarget = Vector3::Distance(transform()->position(), Agent->Target->position());
        float toAttacker = Vector3::Distance(transform()->position(), attacker->position());
        // The bot changes target only for an attacker more than 7 nearer than the current one.
        // With the target at 30, an attacker at 20 takes over, but one at 25 doesn't, which stops
        // the bot from flipping between two similar threats.
        if (toTarget - toAttacker > 7) {
            Agent->Target = attacker;
            Agent->personal = true;
        }
    }
}

void vg_AIShooterHealth::Die(const std::string& wn, Vector3 direction, int viewID, bool fromBot, bool ishead) {
    // Set first, so that any hit arriving from here on is dropped by dead().
    Agent->death = true;
    Agent->setEnabled(false);
    if (!DeathSound.empty())
        engine::AudioSource::PlayClipAtPoint(world(), DeathSound, transform()->position(), 1, 30);
    if (Agent->Agent) {
        Agent->Agent->isStopped = true;
        Agent->Agent->ResetPath();
    }
    if (Agent->DrawName) Agent->DrawName->setEnabled(false);
    // A burn still running would keep its timer going on the dead bot.
    CancelRepetingDamage();
    int localView = vg_GameManager::Statics().m_view;
    // An id of zero or below never counts as the local player, and a bot's kill is left to
    // MasterDeath.
    if (viewID == localView && localView > 0 && !fromBot) LocalKill(wn, ishead);
    bool master = Agent->Controls();
    if (master) MasterDeath(wn, viewID, fromBot);
    gameObject()->setName(gameObject()->name() + " (die)");
    if (master) {
        // The manager hears of the death before DestroyRpc is sent or, outside a room, called
        // directly.
        if (AIManager || (AIManager = vg_AIMananger::Instance())) AIManager->OnBotDeath(Agent);
        if (net::NetworkView* v = networkView(); v && network() && network()->inRoom())
            v->RPC("DestroyRpc", net::RpcTarget::AllBuffered, {net::Value(direction.toValue())});
        else
            Agent->DestroyRpc(direction);
    }
}

// This peer's player made the kill: the kill, its score and the feed line are posted here.
void vg_AIShooterHealth::LocalKill(const std::string& wn, bool ishead) {
    vg_GameManager* gm = vg_GameManager::Instance();
    std::string team(EnumName(gm ? gm->LocalPlayerTeam() : Team::All));
    LastKiller = LocalName();
    vg_EventHandler::KillEvent(LocalName(), Agent->AIName(), wn, team, 5, 20);
    vg_GameData* data = vg_GameData::Instance();
    // With ScorePerKill 100 and ScorePerHeadShot 50 a headshot gives 150. Without game data the
    // score is 0, but the kill is still counted.
    int score = data ? data->ScoreReward.ScorePerKill : 0;
    if (ishead) {
        if (data) score += data->ScoreReward.ScorePerHeadShot;
        if (gm) gm->setHeadshots(gm->Headshots() + 1);
    }
    vg_EventHandler::OnKillEvent(LocalKillInfo{Agent->AIName(), wn, ishead, score});
    PropertyCounter& tally = PropertyCounter::Of(world());
    tally.AddPlayer(PropertiesKeys::KillsKey, 1);
    tally.AddPlayer(PropertiesKeys::ScoreKey, score);
}

// The master decides what belongs to the room: bot-on-bot kills, the bot's death and the team point.
void vg_AIShooterHealth::MasterDeath(const std::string& wn, int viewID, bool fromBot) {
    vg_AIMananger* manager = AIManager ? AIManager : (AIManager = vg_AIMananger::Instance());
    std::string team(EnumName(Agent->AITeam));
    // Only a bot's kill is posted to the feed below, because a player's kill is already posted by
    // LocalKill on that player's peer. The bot's death and the team point are recorded for either
    // kind.
    if (fromBot) {
        // If the killer's view is gone, the feed still gets its line under the name Unknown, but
        // no bot is credited.
        net::NetworkView* v = session() ? session()->Find(viewID) : nullptr;
        std::string killer = v ? v->gameObject()->name() : "Unknown";
        LastKiller = killer;
        if (v && manager) manager->SetBotKill(killer);
        vg_EventHandler::KillEvent(killer, Agent->AIName(), wn, team, 5, 20);
        auto* killerAgent = v ? v->GetComponent<vg_AIShooterAgent>() : nullptr;
        if (killerAgent)
            killerAgent->KillTheTarget(Agent->AimTarget ? Agent->AimTarget.get() : transform());
        else
            world().log().Warning("Bot can't be found");
    }
    if (manager) manager->SetBotDeath(Agent->AIName());
    // The point goes to the opposing side: a dead Recon bot adds one to Team1Score. Die calls this
    // only on the controlling peer, so each death scores once.
    if (GetGameMode() == GameMode::TDM)
        PropertyCounter::Of(world()).AddRoom(
            Agent->AITeam == Team::Recon ? PropertiesKeys::Team1Score : PropertiesKeys::Team2Score, 1);
    ShowDeathIcon();
}

// A team-mate's death shows an icon where the bot fell, for a few seconds.
void vg_AIShooterHealth::ShowDeathIcon() {
    if (isOneTeamMode()) return;
    vg_GameManager* gm = vg_GameManager::Instance();
    if (!gm || gm->LocalPlayerTeam() != Agent->AITeam) return;
    vg_ObjectPooling* pool = vg_ObjectPooling::Instance();
    engine::GameObject* icon =
        pool ? pool->Instantiate("deathicon", transform()->position(), transform()->rotation()) : nullptr;
    if (auto* clamp = icon ? icon->GetComponent<vg_ClampIcon>() : nullptr)
        clamp->SetTempIcon(DeathIcon, kDeathIconSeconds, kDeathIconSize);
}

void vg_AIShooterHealth::RpcSync(int _health) {
    // A sync that arrives after death must not give the bot health again.
    if (dead()) return;
    Health = std::clamp(_health, 0, 100);
}

// ---- burns ----

void vg_AIShooterHealth::DoRepetingDamage(int damage, int each, const DamageData* info) {
    // A new burn replaces the running one: it stores its values, deals one tick at once and then
    // repeats every each seconds. An interval of 0 becomes 1.
    m_RepetingDamage = damage;
    hasRepetingInfo = info != nullptr;
    // Copied, so the caller's record needn't outlive this call.
    if (info) RepetingDamageInfo = *info;
    // Without this a second burn would add a timer beside the first and tick twice as often.
    CancelInvoke("MakeDamageRepeting");
    MakeDamageRepeting();
    InvokeRepeating("MakeDamageRepeting", static_cast<float>(std::max(each, 1)), static_cast<float>(std::max(each, 1)));
}

void vg_AIShooterHealth::CancelRepetingDamage() { CancelInvoke("MakeDamageRepeting"); }

void vg_AIShooterHealth::MakeDamageRepeting() {
    DamageData d;
    if (hasRepetingInfo) {
        d = RepetingDamageInfo;
    } else {
        d.Cause = DamageCause::Map;
        d.Direction = Vector3();
    }
    d.Damage = static_cast<float>(m_RepetingDamage);
    vg_GameManager* gm = vg_GameManager::Instance();
    // The burn is claimed in the name of this peer's player. Passing that player's team means that
    // DoDamage ignores the tick in TDM when the bot is a team-mate.
    DoDamage(m_RepetingDamage, "[Burn]", d.Direction, vg_GameManager::Statics().m_view, false,
             static_cast<int>(gm ? gm->LocalPlayerTeam() : Team::All), false);
}

}  // namespace orva::game
