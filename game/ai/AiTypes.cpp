#include "game/ai/AiTypes.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/ai/vg_AIAnimation.h"
#include "game/ai/vg_AICoverPoint.h"
#include "game/ai/vg_AICovertPointManager.h"
#include "game/ai/vg_AIHitBox.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/ai/vg_AIShooterWeapon.h"
#include "game/player/vg_Autopilot.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

namespace {

void CreditBot(const std::string& botName) {
    if (vg_AIMananger* m = vg_AIMananger::Instance()) m->SetBotKill(botName);
}

// Living bots of the other side (every bot in FFA), for the headless player's autopilot.
void EnemyBots(engine::World& w, int myTeam, bool ffa, std::vector<engine::GameObject*>& out) {
    for (vg_AIShooterAgent* a : w.FindObjectsOfType<vg_AIShooterAgent>())
        if (!a->death && (ffa || static_cast<int>(a->AITeam) != myTeam)) out.push_back(a->gameObject());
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
    vg_PlayerDamageManager::OnKilledByBot = &CreditBot;
    vg_Autopilot::FindOtherEnemies = &EnemyBots;
}

}  // namespace orva::game
