#include "game/ai/AiTypes.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/ai/vg_AIAnimation.h"
#include "game/ai/vg_AIFlagGoal.h"
#include "game/ai/vg_AICoverPoint.h"
#include "game/ai/vg_AICovertPointManager.h"
#include "game/ai/vg_AIHitBox.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/ai/vg_AIShooterWeapon.h"
#include "game/player/vg_Autopilot.h"
#include "game/player/vg_JumpPlatform.h"
#include "game/player/vg_Ladder.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

namespace {

void CreditBot(const std::string& botName) {
    if (vg_AIMananger* m = vg_AIMananger::Instance()) m->SetBotKill(botName);
}

// Living bots of the other side (every bot in FFA), for the headless player's autopilot.
void EnemyBots(engine::World& w, int myTeam, bool ffa, std::vector<engine::GameObject*>& out) {
    for (vg_AIShooterAgent* a : w.FindObjectsOfType<vg_AIShooterAgent>()) {
        if (a->death) continue;
        if (ffa || static_cast<int>(a->AITeam) != myTeam) out.push_back(a->gameObject());
    }
}

// The level's surface below p (triggers and characters ignored), or p when there is none within depth.
engine::Vector3 Floor(engine::World& w, engine::Vector3 p, float depth) {
    engine::RaycastHit hit;
    if (engine::PhysicsWorld::Of(w).Raycast(p + engine::Vector3{0, 0.5f, 0}, engine::Vector3::down(), &hit,
                                            depth, 1u << engine::Layer::Default,
                                            engine::QueryTriggerInteraction::Ignore))
        return hit.point;
    return p;
}

// A ladder joins its bottom entry (on the floor below) and its top exit; a jump pad lands on the nearest top
// of a level box within its reach.
void LadderAndJumpLinks(engine::World& w, std::vector<engine::NavMeshLink>& out) {
    using engine::Vector3;
    for (vg_Ladder* l : w.FindObjectsOfType<vg_Ladder>()) {
        if (l->Points.size() < 3 || !l->Points.front() || !l->Points.back()) continue;
        Vector3 bottom = l->Points.front()->position(), top = l->Points.back()->position();
        out.push_back({Floor(w, bottom, 6), Floor(w, top, 3), 0.6f, true});
    }
    for (vg_JumpPlatform* pad : w.FindObjectsOfType<vg_JumpPlatform>()) {
        Vector3 from = Floor(w, pad->transform()->position(), 3);
        float reach = pad->JumpForce * pad->JumpForce / (2 * 9.81f * 2);  // apex with doubled gravity
        Vector3 best;
        float bestD = 9;
        for (engine::BoxCollider* b : w.FindObjectsOfType<engine::BoxCollider>()) {
            if (b->isTrigger || b->attachedRigidbody() ||
                engine::Quaternion::Angle(b->transform()->rotation(), engine::Quaternion::identity()) > 0.5f)
                continue;
            Vector3 c = b->transform()->position() + b->center, half = b->size * 0.5f;
            float topY = c.y + half.y;
            if (topY - from.y < 1.5f || topY - from.y > reach || half.x < 1.5f || half.z < 1.5f) continue;
            // The top's point nearest the pad, a step in from its edge.
            Vector3 p{std::clamp(from.x, c.x - half.x + 0.8f, c.x + half.x - 0.8f), topY,
                      std::clamp(from.z, c.z - half.z + 0.8f, c.z + half.z - 0.8f)};
            float d = Vector3::Distance(Vector3{from.x, 0, from.z}, Vector3{p.x, 0, p.z});
            if (d < bestD) bestD = d, best = p;
        }
        if (bestD < 9) out.push_back({Vector3{from.x, from.y, from.z}, best, 0.8f, false});
    }
}

}  // namespace

void RegisterAiTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    vg_AICoverPoint::Bind();
    vg_AICovertPointManager::Bind();
    vg_AIMananger::Bind();
    vg_AIHitBox::Bind();
    vg_AIAnimation::Bind();
    vg_AIShooterWeapon::Bind();
    vg_AIShooterHealth::Bind();
    vg_AIShooterAgent::Bind();
    vg_AIFlagGoal::Bind();
    vg_PlayerDamageManager::OnKilledByBot = &CreditBot;
    vg_Autopilot::FindOtherEnemies = &EnemyBots;
    engine::NavMeshWorld::SetLinkProvider(&LadderAndJumpLinks);
}

}  // namespace orva::game
