// ItemsCluster.h -- a combat room whose peers also hold the scene's pick-up hub, with helpers to place a
// player's character and to find a peer's pick-ups.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/CharacterController.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_GunPickUp.h"
#include "game/weapons/vg_PickGunManager.h"
#include "tests/scenarios/combat/CombatCluster.h"

namespace orva::test {

// A slow, lossy link: 100 ms each way with 30 ms of jitter, 5% loss and some reordering.
inline const net::LinkConditions kSlowLossyLink{100, 30, 5, 5, 0};

class ItemsCluster : public CombatCluster {
  public:
    using CombatCluster::CombatCluster;

    // The maps' scene hubs, on fixed view ids as the maps carry them.
    static constexpr int kPickUpHubView = 40;

    // extra(i) adds more of a map's objects to peer i's scene, after the room is open.
    void StartWithHubs(const std::vector<game::Team>& teams, const std::function<void(size_t)>& extra = {}) {
        Open();
        for (size_t i = 0; i < size(); ++i) AddHub(i);
        if (extra)
            for (size_t i = 0; i < size(); ++i) extra(i);
        for (size_t i = 0; i < size(); ++i) Floor(i);
        for (size_t i = 0; i < size(); ++i) AddKillFeed(i);
        for (size_t i = 0; i < teams.size(); ++i) Spawn(i, teams[i]);
        ASSERT_TRUE(StepUntil([&] { return AllSeeAll(teams.size()); }, 30));
        Step(4);
    }

    game::vg_PickGunManager* AddHub(size_t i) {
        return On(i, [&](MatchScene&) {
            engine::GameObject* go = net().world(i).CreateGameObject("PickUpManager");
            go->SetActive(false);
            go->AddComponent<net::NetworkView>()->ViewId = kPickUpHubView;
            auto* hub = go->AddComponent<game::vg_PickGunManager>();
            go->SetActive(true);
            return hub;
        });
    }
    game::vg_PickGunManager* Hub(size_t i) {
        return On(i, [&](MatchScene&) { return net().world(i).FindObjectOfType<game::vg_PickGunManager>(); });
    }

    // Moves peer i's own character to a point (its copies follow through the stream).
    void Place(size_t i, engine::Vector3 at) {
        game::vg_PlayerDamageManager* c = Character(i, i);
        ASSERT_TRUE(c);
        On(i, [&](MatchScene&) {
            auto* cc = c->GetComponent<engine::CharacterController>();
            if (cc) cc->setEnabled(false);
            c->transform()->setPosition(at);
            if (cc) cc->setEnabled(true);
            return 0;
        });
    }

    game::vg_GunManager* Guns(size_t i) {
        game::vg_PlayerDamageManager* c = Character(i, i);
        return c ? On(i,
                      [&](MatchScene&) {
                          return c->gameObject()->GetComponentInChildren<game::vg_GunManager>(true);
                      })
                 : nullptr;
    }

    std::vector<std::string> PickupNames(size_t i) {
        return On(i, [&](MatchScene&) {
            std::vector<std::string> names;
            for (auto* p : net().world(i).FindObjectsOfType<game::vg_GunPickUp>())
                names.push_back(p->gameObject()->name());
            std::sort(names.begin(), names.end());
            return names;
        });
    }
    game::vg_GunPickUp* Pickup(size_t i, const std::string& name) {
        return On(i, [&](MatchScene&) -> game::vg_GunPickUp* {
            for (auto* p : net().world(i).FindObjectsOfType<game::vg_GunPickUp>())
                if (p->gameObject()->name() == name) return p;
            return nullptr;
        });
    }
    // Every peer holds exactly these pick-ups.
    bool PickupsEverywhere(const std::vector<std::string>& want) {
        for (size_t i = 0; i < size(); ++i)
            if (PickupNames(i) != want) return false;
        return true;
    }
};

}  // namespace orva::test
