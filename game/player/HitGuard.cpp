#include "game/player/HitGuard.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

const net::Player* PlayerOf(net::RoomClient& c, int actor) {
    return actor > 0 ? c.player(actor) : nullptr;
}

bool IsPlayerName(net::RoomClient& c, const std::string& name) {
    for (const net::Player* p : c.players())
        if (p->nickName == name) return true;
    return false;
}

// The attacker has a living character in the scene.
bool HasLivingCharacter(engine::World& w, int actor) {
    for (vg_PlayerDamageManager* m : w.FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (v && v->ownerActor() == actor && !m->dead) return true;
    }
    return false;
}

float LargestMultiplier(const vg_PlayerDamageManager& victim) {
    float best = 1;
    for (vg_BodyPart* part : victim.gameObject()->GetComponentsInChildren<vg_BodyPart>(true))
        best = std::max(best, part->multiplier);
    return best;
}

const vg_GunInfo* Weapon(int id) {
    vg_GameData* data = vg_GameData::Instance();
    if (!data || id < 0 || id >= static_cast<int>(data->AllWeapons.size())) return nullptr;
    return &data->AllWeapons[id];
}

struct RefusalLog {
    std::map<int, float> lastAt;  // sender -> world time of its last logged refusal
};

}  // namespace

std::string HitGuard::Check(const HitClaim& c, const vg_PlayerDamageManager& victim) {
    if (c.sender == 0) return {};  // made on this peer by its own code
    if (!std::isfinite(c.damage) || c.damage < 0) return "damage is not a positive number";
    std::string why = CheckAttacker(c, victim);
    if (why.empty()) why = CheckDamage(c, victim);
    if (why.empty()) why = CheckRate(c);
    return why;
}

// Who may claim a hit: the attacker's own peer, the victim's peer for its own falls and burns, and the master
// for bots and the world.
std::string HitGuard::CheckAttacker(const HitClaim& c, const vg_PlayerDamageManager& victim) const {
    net::NetworkSession* s = net::NetworkSession::Current();
    if (!s || !s->attached()) return {};
    net::RoomClient& client = s->client();
    const net::Player* sender = PlayerOf(client, c.sender);
    if (!sender) return "sender is not in the room";
    net::NetworkView* view = victim.networkView();
    int victimOwner = view ? view->ownerActor() : 0;
    const net::Player* master = client.masterClient();
    // Bots fire on the master, also at the master's own player.
    if (c.cause == DamageCause::Bot && master && master->actorNumber == c.sender && !IsPlayerName(client, c.killer))
        return {};
    if (c.sender == victimOwner) {
        if (c.killer == sender->nickName) return {};  // one's own fall, suicide or death zone
        // A fire area burns whoever stands in it, on that player's own peer, in the thrower's name.
        if (c.cause == DamageCause::Fire || c.cause == DamageCause::Map) return {};
        return "the victim's peer names another attacker";
    }
    if (c.killer == sender->nickName) {
        if (c.cause != DamageCause::Player && c.cause != DamageCause::Explosion)
            return "cause " + std::string(EnumName(c.cause)) + " sent for another player";
        if (!HasLivingCharacter(victim.world(), c.sender)) return "attacker is dead or absent";
        return {};
    }
    if (master && master->actorNumber == c.sender && !IsPlayerName(client, c.killer))
        return {};  // bots, world
    return "sender is not the attacker's peer";
}

std::string HitGuard::CheckDamage(const HitClaim& c, const vg_PlayerDamageManager& victim) const {
    net::NetworkView* view = victim.networkView();
    if (view && c.sender == view->ownerActor() && c.cause != DamageCause::Fire && c.cause != DamageCause::Map)
        return {};  // a player may always hurt himself
    const vg_GunInfo* gun = Weapon(c.weaponID);
    if (!gun) return "no weapon " + std::to_string(c.weaponID);
    float most = static_cast<float>(gun->Damage) + LargestMultiplier(victim);
    if (c.cause == DamageCause::Explosion) {
        // A blast hurts less with distance and not at all beyond its radius.
        if (gun->Type != GunType::Grenade) return gun->Name + " does not explode";
        float d = engine::Vector3::Distance(victim.transform()->position(), c.from);
        float reach = std::max(0.0f, d - kBlastSlack);
        if (reach > kBlastRadius) return "a blast " + std::to_string(d) + " m away";
        most = static_cast<float>(gun->Damage) * (kBlastRadius - reach) / kBlastRadius;
    }
    if (c.damage > most + 0.01f)
        return "damage " + std::to_string(c.damage) + " above the weapon's " + std::to_string(most);
    return {};
}

std::string HitGuard::CheckRate(const HitClaim& c) {
    const vg_GunInfo* gun = Weapon(c.weaponID);
    if (!gun) return {};  // only self damage gets here without a weapon
    // Bullets one pull of the trigger may send: a shotgun's pellets, a burst's rounds.
    double pellets = gun->Type == GunType::Shotgun ? kMaxPellets
                     : gun->Type == GunType::Burst ? kBurstRounds
                                                   : 1;
    double perSecond = pellets / std::max(0.03, static_cast<double>(gun->FireRate)) * kRateMargin;
    double capacity = pellets * kBurstShots;
    auto key = std::make_pair(c.sender, c.killer);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= kMaxAttackers) buckets_.erase(buckets_.begin());
        it = buckets_.emplace(key, Bucket{capacity, c.serverTimeMs}).first;
    }
    Bucket& b = it->second;
    // The relay's time stamps, the same on every peer; a stamp from the past (reordering) refills nothing.
    double elapsed = std::max<int64_t>(0, c.serverTimeMs - b.atMs) / 1000.0;
    b.tokens = std::min(capacity, b.tokens + elapsed * perSecond);
    b.atMs = std::max(b.atMs, c.serverTimeMs);
    if (b.tokens < 1) return "hits faster than " + gun->Name + " fires";
    b.tokens -= 1;
    return {};
}

void HitGuard::Report(const HitClaim& c, const std::string& why) {
    engine::World* w = engine::World::Current();
    if (!w) return;
    RefusalLog& log = w->Static<RefusalLog>();
    float now = w->time().unscaledTime();
    auto it = log.lastAt.find(c.sender);
    if (it != log.lastAt.end() && now - it->second < 1) return;
    log.lastAt[c.sender] = now;
    w->log().Warning("SyncDamage refused from actor " + std::to_string(c.sender) + " (" + c.killer +
                     "): " + why);
}

}  // namespace orva::game
