// MatchCluster.h -- a room on the loopback cluster with the match object and HUD built on every peer, as a
// game scene would hold them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/core/NetworkSetup.h"
#include "game/core/vg_UpdateManager.h"
#include "game/match/MatchTypes.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_SpawnPoint.h"
#include "game/match/vg_UIReferences.h"
#include "tests/support/NetCluster.h"

namespace orva::test {

// Open copies these values into the custom properties of the room that peer 0 creates, so a test
// picks them before it builds the cluster. The cluster keeps its own copy, and changing the test's
// struct afterwards has no effect.
struct MatchRoom {
    std::string mode = "TDM";
    int timeRoom = 120;
    game::RoundStyle style = game::RoundStyle::OneMacht;
    bool autoTeam = false;
    int maxKills = 0;
    int maxPlayers = 10;
    int maxPing = 0;  // the room's "MaxPing"; 0: not set
};

// One peer's scene.
struct MatchScene {
    // The pointers stay null until EnterScene has run for the peer, so a scene can be used only
    // after Open or Join has brought that peer into the room.
    engine::GameObject* match = nullptr;
    game::vg_GameManager* gm = nullptr;
    game::vg_RoundTime* timer = nullptr;
    game::vg_RoomSettings* settings = nullptr;
    game::vg_RoomMenu* menu = nullptr;
    game::vg_UIReferences* ui = nullptr;
    engine::GameObject* roomCamera = nullptr;
};

// Peer i has the same index everywhere: in the cluster's worlds and clients and in scenes_, logs_
// and pausers_. Construction only prepares the worlds. Open must follow before a test touches a
// scene, and AddPeer extends each of these lists by one.
class MatchCluster {
  public:
    explicit MatchCluster(size_t peers, MatchRoom room = {}, float frameSeconds = 1.0f / 30,
                          net::LinkConditions link = {})
        : cluster_(Options(peers, frameSeconds, link)), room_(room), frame_(frameSeconds) {
        // Prepare works on worlds that cluster_ has already created, one call per peer in index
        // order. No client is in a room yet.
        for (size_t i = 0; i < peers; ++i) Prepare(i);
    }

    NetCluster& net() { return cluster_; }
    size_t size() const { return scenes_.size(); }
    // The reference points into scenes_, which AddPeer grows, so fetch it again after adding a
    // peer. The object and component pointers copied out of it are not affected by that growth.
    MatchScene& scene(size_t i) { return scenes_[i]; }
    net::RoomClient& client(size_t i) { return cluster_.client(i); }

    // Peer 0 creates the room; the others join in order. Each builds its scene once in the room.
    void Open() {
        net::RoomOptions o;
        o.maxPlayers = room_.maxPlayers;
        o.customProperties = {{"GameMode", net::Value(room_.mode)},
                              {"TimeRoom", net::Value(int32_t(room_.timeRoom))},
                              {"GamePerRounds", net::Value(int32_t(room_.style))},
                              {"AutoTeam", net::Value(room_.autoTeam)},
                              {"RoomMaxKills", net::Value(int32_t(room_.maxKills))},
                              {"LevelName", net::Value(std::string("Harbor"))}};
        // A limit of 0 leaves the key out altogether, so the room looks as if nobody had set one.
        if (room_.maxPing > 0) o.customProperties["MaxPing"] = net::Value(int32_t(room_.maxPing));
        // The pauser has to be registered before the create or join request goes out, or the join
        // callback could arrive with nobody there to stop the queue.
        PauseOnJoin(0);
        client(0).createRoom("match", o);
        EnterScene(0);
        // Join steps the cluster until its peer is in the room, so the peers enter strictly one
        // after another and peer 0 is there first.
        for (size_t i = 1; i < size(); ++i) Join(i);
    }

    // A later peer joins the running room.
    size_t AddPeer() {
        cluster_.AddWorld();
        // The world just added is the last one, and Prepare must grow scenes_ and logs_ for it
        // before Join uses them.
        size_t i = cluster_.size() - 1;
        Prepare(i);
        Join(i);
        return i;
    }

    void Join(size_t i) {
        PauseOnJoin(i);
        client(i).joinRoom("match");
        EnterScene(i);
    }

    // Runs f with peer i's world current.
    template <class F>
    auto On(size_t i, F&& f) {
        // The scope lasts until f has returned, so code that looks up the current world finds peer
        // i's. The result is returned by value.
        engine::World::Scope scope(cluster_.world(i));
        return f(scenes_[i]);
    }

    // Rounds to the nearest whole frame, because a plain cast could drop one when the division
    // lands just below an integer. At 1/30 s per frame, 2.5 s gives 75 steps.
    void Step(float seconds) { cluster_.Step(static_cast<int>(seconds / frame_ + 0.5f)); }
    bool StepUntil(const std::function<bool()>& done, float timeoutSeconds = 20) {
        return cluster_.StepUntil(done, timeoutSeconds);
    }
    engine::CaptureSink& log(size_t i) { return *logs_[i]; }
    bool Logged(size_t i, const std::string& text) const { return logs_[i]->Contains(text); }
    // Evaluates pred with each peer's world current and stops at the first false, so pred should
    // only read state.
    bool Every(const std::function<bool(MatchScene&)>& pred) {
        for (size_t i = 0; i < size(); ++i)
            if (!On(i, pred)) return false;
        return true;
    }

  private:
    // Static because it runs in the initializer list, before any member of the cluster exists.
    static NetClusterOptions Options(size_t peers, float frameSeconds, net::LinkConditions link) {
        NetClusterOptions o;
        o.link = link;
        o.worlds = peers;
        o.frameSeconds = frameSeconds;
        return o;
    }

    void Prepare(size_t i) {
        engine::World& w = cluster_.world(i);
        engine::Assets::Of(w).SetContentRoot(ORVA_SOURCE_DIR "/content");
        game::UseTemplateAssets(w);
        // The first call already sizes the list for all peers of the constructor, and a later one
        // adds the entry for AddPeer. logs_ grows by one per call instead, so Prepare must run
        // once per peer, in index order.
        scenes_.resize(cluster_.size());
        logs_.push_back(std::make_shared<engine::CaptureSink>());
        w.log().AddSink(logs_.back());
    }

    // As the lobby does: the queue stops in the join callback itself, so whatever arrived with the join
    // (a late link delivers it in one batch) waits for the scene; the manager resumes it.
    struct QueuePauser : net::MatchmakingCallbacks {
        net::RoomClient* client = nullptr;
        void onJoinedRoom() override { client->setMessageQueueRunning(false); }
    };
    void PauseOnJoin(size_t i) {
        pausers_.resize(cluster_.size());
        // One pauser per peer: a repeated call neither replaces nor registers it again.
        if (pausers_[i]) return;
        pausers_[i] = std::make_unique<QueuePauser>();
        pausers_[i]->client = &client(i);
        client(i).addCallbackTarget(pausers_[i].get());
    }
    void EnterScene(size_t i) {
        // On failure the assertion leaves EnterScene only. The caller carries on with the scene's
        // pointers still null, and the test is marked failed.
        ASSERT_TRUE(cluster_.StepUntil([&] { return client(i).inRoom(); }));
        // Its one job is done once the peer is in the room.
        if (pausers_[i]) client(i).removeCallbackTarget(pausers_[i].get());
        engine::World::Scope scope(cluster_.world(i));
        engine::World& w = cluster_.world(i);
        w.CreateGameObject("UpdateManager")->AddComponent<game::vg_UpdateManager>();
        MatchScene& s = scenes_[i];
        s.ui = w.CreateGameObject("HUD")->AddComponent<game::vg_UIReferences>();
        s.roomCamera = w.CreateGameObject("RoomCamera");
        s.match = w.CreateGameObject("Match");
        // Kept inactive while it is put together, so that activation finds the view id, the room
        // camera and the sibling components in place.
        s.match->SetActive(false);
        // The same id on each peer ties their match objects together, so a call sent through one
        // view reaches its counterparts.
        s.match->AddComponent<net::NetworkView>()->ViewId = 1;
        s.gm = s.match->AddComponent<game::vg_GameManager>();
        s.gm->m_RoomCamera = s.roomCamera;
        s.timer = s.match->AddComponent<game::vg_RoundTime>();
        s.settings = s.match->AddComponent<game::vg_RoomSettings>();
        s.menu = s.match->AddComponent<game::vg_RoomMenu>();
        s.match->SetActive(true);
        // Three points for each team, told apart by x: Delta at 10, Recon at -10 and the shared
        // list at 0. Their z runs 0, 10, 20. Tests read a character's team side from its x.
        const std::pair<game::Team, float> points[] = {
            {game::Team::Delta, 10}, {game::Team::Recon, -10}, {game::Team::All, 0}};
        for (auto [team, x] : points)
            for (int k = 0; k < 3; ++k) {
                engine::GameObject* p = w.CreateGameObject("Spawn");
                p->transform()->setPosition({x, 0, float(k * 10)});
                // Inactive until its team and spacing are set, as with the match object.
                p->SetActive(false);
                auto* sp = p->AddComponent<game::vg_SpawnPoint>();
                sp->m_Team = team;
                sp->SpawnSpace = 0;
                p->SetActive(true);
            }
    }

    NetCluster cluster_;
    MatchRoom room_;
    std::vector<MatchScene> scenes_;
    std::vector<std::shared_ptr<engine::CaptureSink>> logs_;
    // Held by pointer because the client keeps the raw address of each pauser, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<QueuePauser>> pausers_;
    // Must equal the frame length given to the cluster, since Step converts seconds to frames with
    // it.
    float frame_ = 1.0f / 30;
};

}  // namespace orva::test
