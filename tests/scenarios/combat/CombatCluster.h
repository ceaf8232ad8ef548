// CombatCluster.h -- a match room whose peers each spawn a character from the shipped player templates on a
// flat floor, with look-ups for one player's character as every peer sees it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/match_features/vg_KillFeed.h"
#include "game/player/PlayerTypes.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "tests/scenarios/match/MatchCluster.h"

namespace orva::test {

class CombatCluster : public MatchCluster {
  public:
    explicit CombatCluster(size_t peers, MatchRoom room = {}, net::LinkConditions link = {},
                           float frameSeconds = 1.0f / 30)
        : MatchCluster(peers, room, frameSeconds, link) {}

    // Opens the room, lays a floor on every peer and spawns peer i in teams[i]; waits until every peer
    // sees every character and spawn protection is over.
    void Start(const std::vector<game::Team>& teams) {
        Open();
        for (size_t i = 0; i < size(); ++i) Floor(i);
        for (size_t i = 0; i < size(); ++i) AddKillFeed(i);
        for (size_t i = 0; i < teams.size(); ++i) Spawn(i, teams[i]);
        ASSERT_TRUE(StepUntil([&] { return AllSeeAll(teams.size()); }, 30));
        Step(4);  // spawn protection (3 s) ends everywhere
    }

    // Regeneration moves an owner's health between its announcements; tests about hits switch it off.
    void NoRegeneration() {
        for (size_t i = 0; i < size(); ++i)
            On(i, [](MatchScene&) { return game::vg_GameData::Instance()->HealthRegeneration = false; });
    }

    // The scene's kill feed, on its own networked object as the maps carry it.
    game::vg_KillFeed* AddKillFeed(size_t i) {
        return On(i, [&](MatchScene&) {
            engine::GameObject* go = net().world(i).CreateGameObject("KillFeed");
            go->SetActive(false);
            go->AddComponent<net::NetworkView>()->ViewId = 2;
            auto* feed = go->AddComponent<game::vg_KillFeed>();
            go->SetActive(true);
            return feed;
        });
    }
    game::vg_KillFeed* Feed(size_t i) {
        return On(i, [&](MatchScene&) { return net().world(i).FindObjectOfType<game::vg_KillFeed>(); });
    }
    // Peer i's feed lines as "killer|how|victim", oldest first, without the join and leave lines.
    std::vector<std::string> KillLines(size_t i) {
        std::vector<std::string> out;
        if (game::vg_KillFeed* f = Feed(i))
            for (const auto& l : f->Lines)
                if (l.GunID != 777) out.push_back(l.Killer + "|" + l.HowKill + "|" + l.Killed);
        return out;
    }

    void Floor(size_t i) {
        On(i, [&](MatchScene&) {
            engine::World& w = net().world(i);
            engine::GameObject* f = w.CreateGameObject("Floor");
            f->transform()->setPosition({0, -0.5f, 0});
            f->AddComponent<engine::BoxCollider>()->size = {200, 1, 200};
            return 0;
        });
    }

    void Spawn(size_t i, game::Team team) {
        On(i, [&](MatchScene& s) {
            s.gm->SpawnPlayer(team);
            return 0;
        });
    }

    int Actor(size_t i) { return client(i).localPlayer()->actorNumber; }
    std::string Nick(size_t i) { return client(i).nickName(); }

    // Peer `on`'s object for the living character of peer `of` (the newest one); nullptr when none.
    game::vg_PlayerDamageManager* Character(size_t on, size_t of) {
        int actor = Actor(of);
        return On(on, [&](MatchScene&) -> game::vg_PlayerDamageManager* {
            game::vg_PlayerDamageManager* found = nullptr;
            for (auto* m : net().world(on).FindObjectsOfType<game::vg_PlayerDamageManager>())
                if (m->networkView() && m->networkView()->ownerActor() == actor &&
                    (!found || m->networkView()->viewId() > found->networkView()->viewId()))
                    found = m;
            return found;
        });
    }

    bool AllSeeAll(size_t characters) {
        for (size_t on = 0; on < size(); ++on)
            for (size_t of = 0; of < characters; ++of)
                if (!Character(on, of)) return false;
        return true;
    }

    // Health of peer of's character on every peer (-1 where it is missing).
    std::vector<float> HealthEverywhere(size_t of) {
        std::vector<float> h;
        for (size_t on = 0; on < size(); ++on) {
            auto* c = Character(on, of);
            h.push_back(c ? c->health : -1);
        }
        return h;
    }

    // Peer `shooter` hits peer `victim`'s character on the named hit box, as its bullet would.
    void Hit(size_t shooter, size_t victim, const std::string& box, float damage, int gunID = 0) {
        game::vg_PlayerDamageManager* target = Character(shooter, victim);
        ASSERT_TRUE(target);
        On(shooter, [&](MatchScene&) {
            game::vg_BodyPart* part = nullptr;
            for (auto* p : target->gameObject()->GetComponentsInChildren<game::vg_BodyPart>(true))
                if (p->gameObject()->name() == box) part = p;
            EXPECT_TRUE(part) << box;
            if (part)
                part->GetDamage(damage, Nick(shooter), game::DamageCause::Player,
                                Character(shooter, shooter)->transform()->position(), gunID);
            return 0;
        });
    }

    int Property(size_t on, size_t of, const char* key) {
        const net::Player* p = client(on).player(Actor(of));
        if (!p) return -1;
        auto it = p->customProperties.find(key);
        return it == p->customProperties.end() ? 0 : it->second.asInt(0);
    }
    int RoomProperty(size_t on, const char* key) {
        auto& t = client(on).room()->customProperties;
        auto it = t.find(key);
        return it == t.end() ? 0 : it->second.asInt(0);
    }
};

}  // namespace orva::test
