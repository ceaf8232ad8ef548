// vg_Blast.h -- a grenade's explosion: on the peer whose throw was real it hurts every player and bot in
// its radius, less with distance and not through cover, and shakes the local player's view; copies only
// show it.
#pragma once

#include <string>

#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

enum class ExplosionType { Normal = 0, Shake = 1 };

class vg_Blast : public vg_GameComponent {
  public:
    ExplosionType m_Type = ExplosionType::Normal;
    float explosionDamage = 50;  // at distance 0
    float explosionRadius = 50;  // world units
    float DisappearIn = 3;       // the object goes after half of this
    int WeaponID = 0;
    bool isNetwork = false;
    bool isFromBot = false;
    int AIViewID = 0;
    std::string BotName;
    Team AITeam = Team::All;
    int victims = 0;  // players and bots this blast hurt (a counter for reports and tests)
    std::string Thrower;  // nick name of the thrower, for reports (copies too)

    void AISetUp(int viewID, Team team, const std::string& botName);
    // Damage at distance d: linear falloff, truncated toward zero.
    static int Falloff(float damage, float radius, float d);

    void Start() override;

    static void Bind();

  private:
    void Shake();
    void DamagePlayers();
    void DamageBots();
    bool Covered(engine::GameObject* victim) const;
    std::string hurt_;  // "name damage, ..." of this blast's victims
    void Report(const std::string& hurt) const;
};

}  // namespace orva::game
