// vg_Autopilot.h -- drives a headless client's local player through the input layer, as a player at
// a keyboard would: walks to random points of the navigation mesh, turns with the mouse, looks
// around and jumps now and then (and when it is stuck); with an enemy in sight it turns toward it,
// fires, strafes and reloads after the fight.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/core/World.h"

namespace orva::game {

class vg_FirstPersonController;

class vg_Autopilot : public engine::Component {
  public:
    static void Bind();
    float WanderRadius = 15;        // metres around the player for the next destination
    float ArriveDistance = 1.2f;    // a corner closer than this is reached
    float GiveUpSeconds = 12;       // a destination not reached by then is replaced
    float JumpEverySeconds = 6;     // mean interval of jumps for the fun of it
    float TurnPixelsPerDegree = 0;  // 0: derived from the look sensitivity each frame
    float SightRange = 70;          // metres: enemies farther away are not engaged
    float FireCone = 4;             // degrees off target within which it pulls the trigger
    // Where the game mode wants this player to go next (capture the flag's objective); without it, or when
    // it names no place, the autopilot wanders.
    std::function<bool(engine::Vector3 from, engine::Vector3* goal)> Goal;
    float FightSeconds = 5;     // with a Goal: longest fight before breaking off
    float BreakOffSeconds = 4;  // with a Goal: walking on without engaging

    // ---- run-time state ----
    std::vector<engine::Vector3> corners;  // path to the current destination
    size_t nextCorner = 0;
    int destinationsReached = 0;
    int jumps = 0;
    int shotsPulled = 0;  // trigger pulls
    int engagements = 0;  // times it found a new enemy in sight
    engine::Handle<engine::GameObject> Target;
    // ---- things lying about, and grenades ----
    float PassRadius = 8;           // metres: a weapon or kit this close is fetched on the way
    float SeekRadius = 40;          // metres: how far it goes for a kit when low on health or ammunition
    float LowHealth = 0.5f;         // share of the maximum health below which it looks for a medical kit
    float GrenadeMinRange = 8;      // metres: a closer enemy is not worth a grenade (its own blast)
    float GrenadeMaxRange = 40;     // metres: a grenade flies nearly flat, so its fuse limits the range
    float GrenadeEverySeconds = 8;  // shortest time between two throws
    int pickUpsTried = 0;           // requests to take a weapon
    int kitsFetched = 0;            // kits it set off for
    int grenadesThrown = 0;         // quick throws

    // Gives a headless client's world an autopilot that survives scene loads. The map's controls
    // canvas carries the keyboard and mouse bridge it drives.
    static vg_Autopilot* Attach(engine::World& world);
    // Enemies that are not players' characters (bots), installed by the folder that has them.
    using EnemyFinder = void (*)(engine::World&, int myTeam, bool ffa, std::vector<engine::GameObject*>& out);
    static EnemyFinder FindOtherEnemies;
    // Supply kits that can be taken now, installed by the folder that has them.
    struct KitSpot {
        engine::GameObject* kit = nullptr;
        bool medical = false;  // else ammunition
    };
    using KitFinder = void (*)(engine::World&, std::vector<KitSpot>& out);
    static KitFinder FindKits;

    void Update() override;

  private:
    vg_FirstPersonController* Player();
    bool PickDestination(engine::Vector3 from);
    void Steer(vg_FirstPersonController* p);
    void MaybeJump(vg_FirstPersonController* p);
    // ---- fighting ----
    engine::GameObject* PickTarget(vg_FirstPersonController* p);
    bool Visible(vg_FirstPersonController* p, engine::GameObject* enemy, engine::Vector3* aimPoint) const;
    engine::Vector3 Eye(vg_FirstPersonController* p) const;
    bool OnCrosshair(vg_FirstPersonController* p, engine::GameObject* enemy) const;
    void Fight(vg_FirstPersonController* p, engine::GameObject* enemy, engine::Vector3 aimPoint);
    void Aim(vg_FirstPersonController* p, engine::Vector3 point, float* yawError, float* pitchError);
    void Trigger(bool pull);
    void Strafe(int side);
    void ReleaseAll();
    // ---- things lying about, and grenades ----
    engine::GameObject* WantedItem(vg_FirstPersonController* p);
    bool SeekItem(vg_FirstPersonController* p);
    void TakeWeaponHere();
    void MaybeThrowGrenade(vg_FirstPersonController* p, engine::GameObject* enemy);
    engine::Handle<engine::GameObject> item_;  // the weapon or kit it walks to
    // Targets and items are looked for at reaction speed, not every frame (each look scans the world).
    engine::Handle<engine::GameObject> wanted_;
    float nextItemLook_ = 0;
    float nextPick_ = 0;
    float itemSince_ = 0;
    float nextWeapon_ = 0;  // no other weapon before this (two pick-ups would trade places forever)
    float nextThrow_ = 0;
    std::vector<std::pair<engine::Handle<engine::GameObject>, float>> skipped_;  // given up on, until
    bool fireHeld_ = false;
    float fireSince_ = 0;
    int strafe_ = 0;  // -1 left, 1 right
    float strafeUntil_ = 0;
    float lostAt_ = -1;
    float nextLook_ = 0;
    float destinationSince_ = 0;
    float lastProgressTime_ = 0;
    engine::Vector3 lastProgressPos_;
    engine::Handle<vg_FirstPersonController> player_;
    std::vector<std::pair<float, engine::GameObject*>> candidates_;  // scratch of PickTarget
    std::vector<engine::GameObject*> others_;
    bool jumpHeld_ = false;
    bool forwardHeld_ = false;
    float fightSince_ = -1;
    float breakOffUntil_ = 0;
};

}  // namespace orva::game
