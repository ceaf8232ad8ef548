// HitGuard.h -- what a victim's health refuses on every peer: hits that no honest peer could have sent.
//
// The shooter still decides a hit; the receivers only check it against what the shooter could know and do:
// the relay-stamped sender must be the attacker's peer (or the master for bots and the world), the damage may
// not exceed the weapon's for that hit, hits may not come faster than the weapon fires (with room for network
// jitter), and the attacker must be present and alive. Every peer sees the same calls in the same order with
// the same relay time stamps, so every peer refuses the same ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/core/Vector3.h"
#include "game/core/Enums.h"

namespace orva::game {

class vg_PlayerDamageManager;

struct HitClaim {
    float damage = 0;
    std::string killer;
    DamageCause cause = DamageCause::Player;
    int weaponID = 0;
    int sender = 0;  // stamped by the relay; 0 for a call made on this peer
    int64_t serverTimeMs = 0;
    engine::Vector3 from;  // where the hit came from (a blast's centre)
};

class HitGuard {
  public:
    // Most pellets one shot of any gun carries (shotguns).
    static constexpr int kMaxPellets = 12;
    static constexpr int kBurstRounds = 3;
    // Fire-rate allowance for jitter and bunching: refill faster than the gun and allow a few shots at once.
    static constexpr double kRateMargin = 1.5;
    static constexpr double kBurstShots = 3;
    static constexpr size_t kMaxAttackers = 64;
    // A blast reaches this far (the grenade template's radius); its centre may sit this much farther from a
    // victim's copy than from the victim the thrower saw (stream delay and smoothing).
    static constexpr float kBlastRadius = 6;
    static constexpr float kBlastSlack = 3;

    // Empty when the hit may be applied, otherwise why not.
    std::string Check(const HitClaim& claim, const vg_PlayerDamageManager& victim);
    // Logs a refusal, at most once per sender per second of this world's time.
    static void Report(const HitClaim& claim, const std::string& why);
    void Clear() { buckets_.clear(); }

  private:
    std::string CheckAttacker(const HitClaim& c, const vg_PlayerDamageManager& victim) const;
    std::string CheckDamage(const HitClaim& c, const vg_PlayerDamageManager& victim) const;
    std::string CheckRate(const HitClaim& c);

    struct Bucket {
        double tokens = 0;
        int64_t atMs = 0;
    };
    std::map<std::pair<int, std::string>, Bucket> buckets_;  // per attacker of this victim
};

}  // namespace orva::game
