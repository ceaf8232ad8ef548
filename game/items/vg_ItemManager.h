// vg_ItemManager.h -- the scene's supply kits: numbers the level's kits, takes a kit away on every peer
// when one player takes it ("DisableGO", buffered, so later joiners see it gone) and brings it back after
// its delay; removes delivered kits everywhere ("DestroyGOSync").
#pragma once

#include <string>
#include <vector>

#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_MedicalKit;
class vg_AmmoKit;

class vg_ItemManager : public vg_GameComponent {
  public:
    // Receipt bound: how far from its character a player may take a kit (stream delay and smoothing).
    static constexpr float kReach = 5;

    float TimeToRespawn = 15;
    std::string PickSound;

    // ---- life of the scene ----
    static int& CurrentCount();  // names delivered kits "Kit0", "Kit1", ... in the same order on every peer
    std::vector<engine::Handle<engine::GameObject>> m_Objects;  // kits waiting to come back
    std::vector<float> m_info;                                  // seconds left for each
    std::vector<engine::Handle<vg_MedicalKit>> m_allmedkit;
    std::vector<engine::Handle<vg_AmmoKit>> m_allammo;
    int each_id = 0;
    int Taken = 0;  // kits taken away on this peer (a counter for reports)

    static vg_ItemManager* Instance();

    void DisableNew(int t_id);
    void DestroyGO(const std::string& t_name);
    void EnableAgain(engine::GameObject* kit);

    // ---- remote calls ----
    void DisableGO(int id);
    void DestroyGOSync(const std::string& name);

    void Awake() override;
    void OnUpdate() override;

    static void Bind();

  private:
    engine::GameObject* KitById(int id) const;
    std::string CheckTaker(engine::GameObject* kit, bool fresh) const;
    void Refuse(const char* call, const std::string& why) const;
    // For reports: who took a kit (the call's sender) and what the kit is.
    std::string Taker() const;
    static std::string KitKind(engine::GameObject* kit);
};

}  // namespace orva::game
