// vg_AIShooterAgentDecisions.cpp -- the bot's decisions with and without a target: follow, cover, look,
// search and patrol, and the movement they ask of the navigation agent.
#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "game/ai/vg_AICoverPoint.h"
#include "game/ai/vg_AICovertPointManager.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/ai/vg_AIShooterWeapon.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using Reason = vg_AIShooterWeapon::FireReason;

namespace {
// Length of the DebugPath history that Trail keeps; the oldest code falls out first.
constexpr size_t kTrailLength = 24;
// Replaces whatever speed setSpeed is asked for while the bot crouches.
constexpr float kCrouchSpeed = 2;
}  // namespace

// Records branch codes only while DebugStates is on. A code equal to the last one is skipped, so a
// bot that stays in one branch for many frames leaves a single entry instead of flushing the
// history.
void vg_AIShooterAgent::Trail(int code) {
    if (!DebugStates || (!DebugPath.empty() && DebugPath.back() == code)) return;
    DebugPath.push_back(code);
    if (DebugPath.size() > kTrailLength) DebugPath.erase(DebugPath.begin());
}

// Does nothing on a peer that doesn't control the bot or while the navigation agent is missing or
// disabled, so the decision methods call it without checking first.
void vg_AIShooterAgent::SetDestination(Vector3 p) {
    if (Agent && Controls() && Agent->enabled()) Agent->SetDestination(p);
}

// Turns part of the way on each call, by delta * RotationLerp, so it has to be called repeatedly
// to finish a turn. Height is dropped to keep the bot upright, and a point almost on top of the
// bot gives no usable direction, so the heading stays.
void vg_AIShooterAgent::TurnToward(Vector3 point) {
    Vector3 d = point - m_Transform->localPosition();
    d.y = 0;
    if (d.sqrMagnitude() < 1e-6f) return;
    m_Transform->setRotation(Quaternion::Slerp(m_Transform->rotation(), Quaternion::LookRotation(d), delta * RotationLerp));
}

void vg_AIShooterAgent::Fire(int reason) {
    if (AIWeapon && Controls() && Target) AIWeapon->Fire(static_cast<Reason>(reason));
}

float vg_AIShooterAgent::Speed() const { return Agent ? Agent->speed : 0; }

// The crouch flag wins over the argument: setSpeed(7) on a crouching bot gives 2. Callers that
// change both must call SetCrouch first.
void vg_AIShooterAgent::setSpeed(float s) {
    if (Agent) Agent->speed = crouch_ ? kCrouchSpeed : s;
}

// The flag is stored before setSpeed reads it, so crouching ends at kCrouchSpeed and standing up
// at defaultSpeed. Any speed set earlier is lost.
void vg_AIShooterAgent::SetCrouch(bool c) {
    crouch_ = c;
    if (Anim) Anim->SetBool("Crouch", c);
    setSpeed(c ? 3.5f : defaultSpeed);
}

// Invoked by name 4 seconds after OnTargetInSight starts a strafe; clearing the time makes the
// next crouched wait begin from zero.
void vg_AIShooterAgent::ResetStrafing() {
    strafing = false;
    strafingTime = 0;
}

static bool PathComplete(const engine::NavMeshAgent* a) {
    return a && a->pathStatus() == engine::NavMeshPathStatus::PathComplete;
}

// ---- with a target ----

void vg_AIShooterAgent::TargetControll() {
    // Needs a non-null Target. The distance bands are tested from the outside in: LosseRange and
    // beyond is lost, FollowRange or nearer is followed, and what lies between goes to
    // OnTargetInSight, which may replace the cover point only from LookRange outward.
    float dist = Vector3::Distance(Target->position(), m_Transform->localPosition());
    if (dist >= LosseRange) {
        // A bot that is already chasing, or that has a personal grudge, keeps its target and
        // searches near it. Otherwise the target is dropped here and on the other peers, and the
        // bot goes back to plain patrol.
        if (AgentState == AIAgentState::Following || AgentState == AIAgentState::Searching || personal) {
            RandomPatrol(true);
            Trail(7);
        } else {
            Target = nullptr;
            if (net::NetworkView* v = networkView(); v && Controls() && network() && network()->inRoom())
                v->RPC("ResetTarget", net::RpcTarget::Others);
            RandomPatrol(false);
            Trail(8);
            AgentState = AIAgentState::Patroling;
        }
        setSpeed(defaultSpeed);
        if (Anim && (!AIWeapon || !AIWeapon->isFiring())) Anim->SetInteger("UpperState", 4);
    } else if (dist <= FollowRange) {
        Follow();
    } else if (dist < LookRange) {
        OnTargetInSight(false);
    } else {
        OnTargetInSight(true);
    }
}

void vg_AIShooterAgent::OnTargetInSight(bool overrideCover) {
    int health = AIHealth ? AIHealth->Health : 100;
    // Above 50 health a bot that isn't following holds its cover or looks at the target. At 50 or
    // below, or when already following, it goes on to seek cover.
    if (AgentState != AIAgentState::Following && health > 50) {
        if (AgentState == AIAgentState::Covering) {
            // Cover is held for at least 5 seconds, and for longer while the target is within 7,
            // so the bot doesn't run between points right in front of it.
            if (time - CoverTime < 5 || TargetDistance() < 7) {
                Trail(14);
            } else {
                Cover(true, false);
                Trail(13);
            }
        } else {
            Look();
            Trail(15);
        }
        return;
    }
    bool covered = Cover(overrideCover, false);
    if (!covered || time - CoverTime >= 17 || AllOrNothing) {
        Follow();
        // Set after Follow, which may have chosen Covering or Looking for a nearby target;
        // Following has to win here.
        AgentState = AIAgentState::Following;
        Trail(11);
        return;
    }
    if (Target) Fire(static_cast<int>(Reason::OnMove));
    if (!strafing) {
        // The cycle is about 5 seconds of crouched waiting, summed from delta, then 4 seconds of
        // strafing until ResetStrafing runs.
        strafingTime += delta;
        if (strafingTime >= 5) {
            strafing = true;
            Invoke("ResetStrafing", 4);
        }
        SetCrouch(true);
        Trail(12);
        return;
    }
    // A strafe begins with strafingTime at 5 or more, so a positive value means that no point has
    // been picked yet. Zeroing it below keeps the same point for the rest of the strafe. For
    // example, k = -2 aims 2 to the bot's left.
    if (strafingTime > 0) {
        // A navigable point a few metres to the side, once per strafing period.
        int k = world().random().Range(-3, 3);
        Vector3 side = m_Transform->position() + m_Transform->right() * static_cast<float>(k);
        engine::NavMeshHit hit;
        if (engine::NavMeshWorld::Of(world()).SamplePosition(side, &hit, 2, 1)) side = hit.position;
        // Stored flat: the y member holds the world z. Readers must put the bot's own height back
        // in between, as both SetDestination calls do.
        strafingPosition = {side.x, side.z};
        strafingTime = 0;
    }
    SetDestination({strafingPosition.x, m_Transform->position().y, strafingPosition.y});
    SetCrouch(false);
    Trail(18);
}

void vg_AIShooterAgent::OnCovering() {
    // Two situations: a target in front within LookRange is fought at once, by advancing or
    // strafing; otherwise the time spent in cover decides what comes next.
    float dist = TargetDistance();
    if (dist <= LookRange && playerInFront) {
        if (!strafing) {
            AgentState = AIAgentState::Following;
            SetDestination(Target->position());
            Trail(1);
        } else {
            AgentState = AIAgentState::Covering;
            SetDestination({strafingPosition.x, m_Transform->position().y, strafingPosition.y});
            Trail(19);
        }
        Fire(static_cast<int>(Reason::Normal));
    } else {
        // Seconds since Cover last took a point. Branch order matters: with the target past
        // LosseRange and 12 seconds held, the bot goes searching, although the later test for
        // switching cover would match too.
        float held = time - CoverTime;
        if (dist > LosseRange && held >= 7) {
            AgentState = AIAgentState::Searching;
            SetCrouch(false);
            Fire(static_cast<int>(Reason::OnMove));
            Trail(2);
        } else if (ForceCoverFire && !ObstacleBetweenTarget) {
            Fire(static_cast<int>(Reason::Forced));
            if (held >= 10) SwichCover();
            Trail(3);
        } else if (dist >= 7 && held >= 10) {
            SwichCover();
            Fire(static_cast<int>(Reason::OnMove));
            Trail(4);
        } else if (playerInFront) {
            Fire(static_cast<int>(Reason::Normal));
            Trail(5);
        } else {
            Fire(static_cast<int>(Reason::Forced));
            Look();
            SetCrouch(false);
            Trail(6);
        }
    }
    if (!Target) return;
    if (PathComplete(Agent) && CoverPoint && CoverPoint->Crouch) SetCrouch(true);
    if (lookToDirection)
        LookToHitDirection();
    else
        TurnToward(Target->position());
}

// toTarget centres the search on the target instead of the bot. With overridePoint the current
// point is handed to the manager, and it is replaced only when the path is complete; otherwise the
// bot keeps heading for the one it has. True means that a cover point was taken and the state is
// Covering.
bool vg_AIShooterAgent::Cover(bool overridePoint, bool toTarget) {
    Transform* from = toTarget && Target ? Target.get() : m_Transform;
    if (!CoverManager) CoverManager = vg_AICovertPointManager::Instance();
    if (CoverManager) {
        if (!overridePoint)
            CoverPoint = CoverManager->GetCloseCover(from);
        else if (PathComplete(Agent))
            CoverPoint = CoverManager->GetCloseCover(from, CoverPoint.get());
    }
    if (CoverPoint) {
        // Small, so that the bot ends up on the cover point itself; Follow widens it to 3 again.
        if (Agent) Agent->stoppingDistance = 0.1f;
        setSpeed(playerInFront ? defaultSpeed : 6);
        SetDestination(CoverPoint->transform()->position());
        AgentState = AIAgentState::Covering;
        // Restarts the hold time that OnTargetInSight and OnCovering measure.
        CoverTime = time;
        Fire(static_cast<int>(Reason::OnMove));
        return true;
    }
    if (Target) {
        SetDestination(Target->position());
        setSpeed(playerInFront ? defaultSpeed : 7);
        AgentState = AIAgentState::Searching;
        // Lets TargetControll keep this target beyond LosseRange, since the bot is now searching
        // for it.
        personal = true;
        return false;
    }
    // With neither cover nor target the bot still walks to a point found around itself, but the
    // result stays false and the state is unchanged.
    if (CoverManager) CoverPoint = CoverManager->GetCloseCoverForced(m_Transform);
    if (CoverPoint) {
        SetDestination(CoverPoint->transform()->position());
        setSpeed(defaultSpeed);
    }
    return false;
}

void vg_AIShooterAgent::SwichCover() {
    if (!PathComplete(Agent)) return;
    // Four calls move the bot to other cover and take the counter from 0 to 4. The fifth gives up
    // on cover, heads for the target and sets AllOrNothing, which makes OnTargetInSight choose
    // Follow from then on.
    if (SwitchCoverTimes < 4) {
        Cover(true, true);
        ++SwitchCoverTimes;
        return;
    }
    AgentState = AIAgentState::Following;
    SetDestination(TargetPosition());
    SwitchCoverTimes = 0;
    AllOrNothing = true;
}

void vg_AIShooterAgent::Follow() {
    // Matches the remainingDistance test below: at 3 or less the bot has arrived and looks for
    // cover near the target, or faces it if there is none.
    if (Agent) Agent->stoppingDistance = 3;
    lookToDirection = false;
    SetCrouch(false);
    setSpeed(defaultSpeed);
    SetDestination(TargetPosition());
    if (Agent && Agent->remainingDistance() <= 3) {
        if (Cover(false, true))
            AgentState = AIAgentState::Covering;
        else
            Look();
        Fire(static_cast<int>(Reason::Forced));
        Trail(20);
    } else {
        AgentState = AIAgentState::Following;
        Fire(static_cast<int>(Reason::Normal));
    }
}

void vg_AIShooterAgent::Look() {
    // The timer runs only outside cover. Once 5 seconds have been summed, the next call resets it
    // and switches to Following without turning or firing. A covering bot may look for as long as
    // it likes.
    if (AgentState != AIAgentState::Covering) {
        if (lookTime >= 5) {
            lookTime = 0;
            AgentState = AIAgentState::Following;
            return;
        }
        AgentState = AIAgentState::Looking;
        lookTime += delta;
    }
    TurnToward(TargetPosition());
    Fire(static_cast<int>(Reason::Normal));
    // Comes before setSpeed because it resets the speed. With the target in front the bot crouches
    // and moves at 2; otherwise it stands and moves at 5.5.
    SetCrouch(playerInFront);
    setSpeed(playerInFront ? defaultSpeed : 5.5f);
    lookToDirection = false;
}

void vg_AIShooterAgent::LookToHitDirection() {
    // A zero vector means that there is no hit to react to.
    if (LastHitDirection.sqrMagnitude() == 0) return;
    Vector3 dir = (Target ? Target->position() : TargetPosition()) - LastHitDirection;
    if (dir.sqrMagnitude() == 0) dir = m_Transform->forward() * 10.0f;
    TurnToward(m_Transform->localPosition() + dir);
    SetCrouch(playerInFront);
    setSpeed(playerInFront ? defaultSpeed : 8);
}

// ---- without a target ----

void vg_AIShooterAgent::RandomPatrol(bool precision) {
    if (death) return;
    // Precise patrol searches within 8 of the target position and may adopt the nearest player;
    // plain patrol uses PatrolRadius and clears ForceCoverFire.
    float radius = PatrolRadius;
    if (!precision) {
        AgentState = AIAgentState::Patroling;
        ForceCoverFire = false;
        Trail(22);
    } else {
        if (!Target && Controls())
            if (Transform* near = GetNearestPlayer()) Target = near;
        if (TargetDistance() < LookRange) {
            AgentState = AIAgentState::Looking;
            Trail(23);
        } else {
            AgentState = AIAgentState::Searching;
            Trail(16);
        }
        radius = 8;
    }
    lookToDirection = false;
    if (AIWeapon) AIWeapon->setIsFiring(false);
    // Keeps the current path instead of drawing a new point on every call, unless the path is
    // gone, the target is within 5.2 or the path has grown old.
    if (Agent && Agent->hasPath() && TargetDistance() > 5.2f && time - lastPathTime <= 7) {
        Trail(17);
        return;
    }
    engine::Random& rnd = world().random();
    int draw = rnd.Range(0, 20);
    Vector3 point = TargetPosition() + rnd.insideUnitSphere() * radius;
    // High draws send the bot to a cover point within 20 of itself; if there is none, the random
    // point stands.
    if (draw >= 18 && CoverManager)
        if (vg_AICoverPoint* c = CoverManager->GetCoverOnRadius(m_Transform, 20)) point = c->transform()->position();
    if (m_GameMode == GameMode::FFA && !Target) point = point + m_Transform->localPosition();
    engine::NavMeshHit hit;
    // No navigable point within the radius: try once more around the bot itself, else keep the old one.
    if (engine::NavMeshWorld::Of(world()).SamplePosition(point, &hit, radius, 1) ||
        engine::NavMeshWorld::Of(world()).SamplePosition(m_Transform->position() + rnd.insideUnitSphere() * radius,
                                                         &hit, radius, 1))
        finalPosition = hit.position;
    // Stamped ahead by a random amount so that bots don't all repath together. At time 100 a draw
    // of 3 stores 103, and the 7-second limit then keeps the path until 110.
    lastPathTime = time + static_cast<float>(rnd.Range(0, 5));
    SetCrouch(false);
    SetDestination(finalPosition);
}

void vg_AIShooterAgent::OnGetHit(Vector3 pos) {
    LastHitDirection = pos;
    int health = AIHealth ? AIHealth->Health : 100;
    // In cover with the target in front, the bot stays and is allowed forced fire; hit from
    // elsewhere, it turns and changes cover. While following a target within LookRange it only
    // turns, and in other states it looks for cover.
    if (AgentState == AIAgentState::Covering) {
        if (playerInFront) {
            lookToDirection = false;
            ForceCoverFire = true;
        } else {
            lookToDirection = true;
            Cover(true, false);
        }
        // At half health or less even a bot facing its target gives up its present cover.
        if (health <= 50 && PathComplete(Agent)) Cover(true, false);
    } else if (AgentState == AIAgentState::Following && TargetDistance() <= LookRange) {
        lookToDirection = true;
    } else {
        Cover(false, false);
    }
}

}  // namespace orva::game
