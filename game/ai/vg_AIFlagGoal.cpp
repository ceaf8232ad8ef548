// vg_AIFlagGoal.cpp -- steers a bot's navigation agent toward its team's flag objective after the agent's
// own decisions, letting it fight a while on the way unless it carries the enemy flag.
#include "game/ai/vg_AIFlagGoal.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/reflect/Registry.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/modes/vg_FlagInfo.h"

namespace orva::game {

using engine::Vector3;

// One bot in DefenderEvery of a team (by name order, so every master picks the same ones) stays home.
void vg_AIFlagGoal::UpdateRole(const vg_AIShooterAgent* agent) {
    int rank = 0;
    for (const vg_AIShooterAgent* other : world().FindObjectsOfType<vg_AIShooterAgent>())
        if (other != agent && other->AITeam == agent->AITeam && !other->death &&
            other->AIName() < agent->AIName())
            ++rank;
    defender_ = DefenderEvery > 0 && rank % DefenderEvery == DefenderEvery - 1;
}

bool vg_AIFlagGoal::PickGoal(vg_AIShooterAgent* agent, Vector3* goal, bool* carrying) {
    if (!vg_FlagInfo::ObjectiveFor(agent->AITeam, transform(), goal, carrying)) return false;
    if (*carrying || !defender_) return true;
    // A defender goes after its own flag when it is away, and otherwise keeps near it.
    vg_FlagInfo* own = vg_FlagInfo::GetFlag(agent->AITeam == Team::Delta ? Team::Recon : Team::Delta);
    if (!own || !own->AtHome()) return true;
    float now = world().time().time();
    if (now >= guardUntil_) {
        engine::Random& rnd = world().random();
        Vector3 offset = rnd.insideUnitSphere() * DefendRadius;
        guardPoint_ = own->m_HomePosition + Vector3{offset.x, 0, offset.z};
        guardUntil_ = now + static_cast<float>(rnd.Range(5, 10));
    }
    *goal = guardPoint_;
    return true;
}

void vg_AIFlagGoal::OnLateUpdate() {
    vg_AIShooterAgent* agent = GetComponent<vg_AIShooterAgent>();
    hasGoal_ = false;
    if (!agent || agent->death || !agent->Agent || !agent->Controls() || agent->m_GameMode != GameMode::CTF)
        return;
    if (world().time().time() >= roleUntil_) {
        UpdateRole(agent);
        roleUntil_ = world().time().time() + 10;
    }
    Vector3 goal;
    bool carrying = false;
    if (!PickGoal(agent, &goal, &carrying)) return;
    hasGoal_ = true;
    goal_ = goal;
    float now = world().time().time();
    bool enemyNear = agent->Target && agent->TargetDistance() < FightRange;
    if (enemyNear) lastEnemyAt_ = now;
    if (now - lastEnemyAt_ > BreakOffSeconds + FightSeconds) fightSince_ = -1;  // calm again
    if (!carrying && enemyNear && now >= breakOffUntil_) {
        if (fightSince_ < 0) fightSince_ = now;
        if (now - fightSince_ < FightSeconds) return;  // the agent's own fight goes on
        breakOffUntil_ = now + BreakOffSeconds;
        fightSince_ = breakOffUntil_;  // the next fight may start when the break-off ends
    }
    // The agent's own chase and cover would pull it back every frame: on the way it keeps no target.
    if (agent->Target && (carrying || !defender_ || now < breakOffUntil_)) agent->KillTheTarget(nullptr);
    if (!agent->Target) agent->AgentState = AIAgentState::Patroling;
    // On its way the bot runs, whatever pace its own last decision chose.
    if (!defender_ || carrying)
        agent->Agent->speed = std::max(agent->Agent->speed, carrying ? CarrySpeed : RunSpeed);
    engine::NavMeshHit hit;
    if (!engine::NavMeshWorld::Of(world()).SamplePosition(goal, &hit, 4, 1)) return;
    if (agent->Agent->hasPath() &&
        Vector3::Distance(agent->Agent->destination(), hit.position) < RepathDistance)
        return;
    agent->Agent->SetDestination(hit.position);
    agent->finalPosition = hit.position;
    agent->lastPathTime = now;
}

void vg_AIFlagGoal::Bind() {
    using G = vg_AIFlagGoal;
    reflect::Register<G>("vg_AIFlagGoal")
        .base<vg_GameComponent>()
        .field("FightSeconds", &G::FightSeconds)
        .field("BreakOffSeconds", &G::BreakOffSeconds)
        .field("FightRange", &G::FightRange)
        .field("DefendRadius", &G::DefendRadius)
        .field("RepathDistance", &G::RepathDistance)
        .field("DefenderEvery", &G::DefenderEvery)
        .field("RunSpeed", &G::RunSpeed)
        .field("CarrySpeed", &G::CarrySpeed);
}

}  // namespace orva::game
