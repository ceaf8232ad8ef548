// vg_AIFlagGoal.h -- a bot's part in capture the flag: it goes for the enemy flag, carries it home, returns
// its own dropped flag, and some bots stay to defend their base. Runs where the bot is driven (the master).
#pragma once

#include "engine/core/Vector3.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_AIShooterAgent;

class vg_AIFlagGoal : public vg_GameComponent {
  public:
    static void Bind();

    float FightSeconds = 3;       // longest fight before walking on to the goal
    float BreakOffSeconds = 4;    // then walking on without stopping to fight
    float FightRange = 14;        // an enemy this close may hold the bot up
    float DefendRadius = 7;       // a defender's wander around its flag
    float RepathDistance = 1.5f;  // the goal moved this far: a new path
    int DefenderEvery = 3;        // one bot in this many defends
    float RunSpeed = 6.5f;        // metres per second toward the goal (attackers)
    float CarrySpeed = 7.5f;      // a carrier runs home faster than anyone chases

    // ---- read by tests ----
    bool Defender() const { return defender_; }
    bool HasGoal() const { return hasGoal_; }
    engine::Vector3 Goal() const { return goal_; }

    void OnLateUpdate() override;

  private:
    void UpdateRole(const vg_AIShooterAgent* agent);
    bool PickGoal(vg_AIShooterAgent* agent, engine::Vector3* goal, bool* carrying);

    bool defender_ = false;
    bool hasGoal_ = false;
    engine::Vector3 goal_;
    engine::Vector3 guardPoint_;
    float guardUntil_ = 0;
    float roleUntil_ = 0;
    float lastEnemyAt_ = -100;
    float fightSince_ = -1;
    float breakOffUntil_ = 0;
};

}  // namespace orva::game
