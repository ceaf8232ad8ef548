// vg_PickGunManager.h -- the scene's weapon pick-up hub: turns a drop into a pick-up created on every peer
// ("TrowGunRPC") and a request to take one into a call that every peer runs in the relay's order
// ("PickUp"), so the first request wins everywhere and a second one finds nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/Vector3.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GunPickUp;

class vg_PickGunManager : public vg_GameComponent {
  public:
    // Receipt bounds: how far from its character a player may drop or take a weapon (the relay's delay and
    // the stream's smoothing move a copy this much), and how many dropped weapons one player keeps at once.
    static constexpr float kReach = 5;
    static constexpr float kRoll = 5;  // how far a dropped weapon may roll from where it was dropped
    static constexpr size_t kMaxDropsPerPlayer = 6;
    static constexpr int kMaxClips = 20, kMaxBullets = 200;

    float ForceImpulse = 350;
    engine::Handle<vg_GunPickUp> LastTrigger;  // the last pick-up the local player entered
    int Dropped = 0, Taken = 0;  // pick-ups created and taken on this peer (counters for reports)

    static vg_PickGunManager* Instance();

    void TrownGun(int id, engine::Vector3 point, const std::vector<int>& info, bool AutoDestroy);
    void SendPickUp(const std::string& n, int id, int clips, int bullets);

    // ---- remote calls (every peer, the sender included, in the relay's order) ----
    void TrowGunRPC(int id, engine::Vector3 point, const std::string& suffix, const std::vector<int>& data,
                    bool AutoDestroy);
    void PickUp(const std::string& name, int id, const std::vector<int>& info);

    static void Bind();

  private:
    int Sender() const;
    std::string CheckDrop(int sender, int id, engine::Vector3 point, const std::string& suffix,
                          const std::vector<int>& data) const;
    std::string CheckTake(int sender, const vg_GunPickUp& pickup, int id) const;
    void Refuse(const char* call, int sender, const std::string& why) const;
    // The sender's living character on this peer, or nullptr.
    engine::GameObject* LivingCharacter(int actor) const;
    std::string SenderName(int sender) const;
    bool OwnCall(int sender) const;  // for reports: the sender's nick name
    std::map<int, std::vector<engine::Handle<engine::GameObject>>> drops_;  // live dropped pick-ups per actor
};

}  // namespace orva::game
