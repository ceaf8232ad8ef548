// BotCluster.h -- a room with bots on one of the shipped maps, its peers each with the map loaded, and
// look-ups of the bots' records and objects as each peer sees them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Log.h"
#include "game/ai/vg_AIMananger.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/ai/vg_AIShooterHealth.h"
#include "game/core/NetworkSetup.h"
#include "game/match/vg_GameManager.h"
#include "tests/support/NetCluster.h"

namespace orva::test {

// The bad network the bot scenarios must also survive: 100 ms each way, jitter and 5% loss.
inline const NamedLink kSlowLossyLink{"SlowLossy", {100, 30, 5, 10, 0}};

struct BotRoom {
    std::string map = "Harbor";
    std::string mode = "TDM";
    int maxPlayers = 6;
    int timeRoom = 600;
    bool withBots = true;
};

class BotCluster {
  public:
    explicit BotCluster(size_t peers, BotRoom room = {}, net::LinkConditions link = {})
        : cluster_(Options(peers, link)), room_(room) {
        for (size_t i = 0; i < peers; ++i) Prepare(i);
    }

    NetCluster& net() { return cluster_; }
    size_t size() const { return cluster_.size(); }
    net::RoomClient& client(size_t i) { return cluster_.client(i); }
    engine::World& world(size_t i) { return cluster_.world(i); }

    // Peer 0 creates the room with bots; the others join in order, each loading the map as the lobby does.
    void Open() {
        net::RoomOptions o;
        o.maxPlayers = room_.maxPlayers;
        o.customProperties = {{"GameMode", net::Value(room_.mode)},
                              {"TimeRoom", net::Value(int32_t(room_.timeRoom))},
                              {"RoomMaxKills", net::Value(int32_t(0))},
                              {"withbots", net::Value(room_.withBots)},
                              {"LevelName", net::Value(room_.map)}};
        PauseOnJoin(0);
        client(0).createRoom("bots", o);
        Enter(0);
        for (size_t i = 1; i < size(); ++i) {
            PauseOnJoin(i);
            client(i).joinRoom("bots");
            Enter(i);
        }
        cluster_.Settle();
    }
    size_t AddPeer() {
        cluster_.AddWorld();
        size_t i = size() - 1;
        Prepare(i);
        PauseOnJoin(i);
        client(i).joinRoom("bots");
        Enter(i);
        cluster_.Settle();
        return i;
    }

    template <class F>
    auto On(size_t i, F&& f) {
        engine::World::Scope scope(world(i));
        return f();
    }
    void Step(float seconds) { cluster_.Step(static_cast<int>(seconds * 30 + 0.5f)); }
    bool StepUntil(const std::function<bool()>& done, float seconds = 20) { return cluster_.StepUntil(done, seconds); }

    game::vg_AIMananger* Manager(size_t i) {
        return On(i, [] { return game::vg_AIMananger::Instance(); });
    }
    // Peer i's records as (name, team, kills, deaths, score), sorted by name.
    using Row = std::tuple<std::string, int, int, int, int>;
    std::vector<Row> Records(size_t i) {
        std::vector<Row> out;
        if (auto* m = Manager(i))
            for (const auto& s : m->BotsStatistics) out.emplace_back(s.Name, int(s.Team), s.Kills, s.Deaths, s.Score);
        std::sort(out.begin(), out.end());
        return out;
    }
    bool RecordsAgree() {
        for (size_t i = 1; i < size(); ++i)
            if (Records(i) != Records(0)) return false;
        return true;
    }
    // Living bot objects on peer i.
    std::vector<game::vg_AIShooterAgent*> Bots(size_t i) {
        return On(i, [&] {
            std::vector<game::vg_AIShooterAgent*> out;
            for (auto* a : world(i).FindObjectsOfType<game::vg_AIShooterAgent>())
                if (!a->death) out.push_back(a);
            return out;
        });
    }
    game::vg_AIShooterAgent* Bot(size_t i, const std::string& name) {
        for (auto* a : Bots(i))
            if (a->AIName() == name) return a;
        return nullptr;
    }
    std::vector<std::string> BotNames(size_t i) {
        std::vector<std::string> out;
        for (auto* a : Bots(i)) out.push_back(a->AIName());
        std::sort(out.begin(), out.end());
        return out;
    }
    int Property(size_t on, int actor, const char* key) {
        const net::Player* p = client(on).player(actor);
        if (!p) return -1;
        auto it = p->customProperties.find(key);
        return it == p->customProperties.end() ? 0 : it->second.asInt(0);
    }
    bool Logged(size_t i, const std::string& text) const { return logs_[i]->Contains(text); }
    engine::CaptureSink& log(size_t i) { return *logs_[i]; }

  private:
    static NetClusterOptions Options(size_t peers, net::LinkConditions link) {
        NetClusterOptions o;
        o.worlds = peers;
        o.link = link;
        o.frameSeconds = 1.0f / 30;
        return o;
    }
    void Prepare(size_t i) {
        engine::World& w = world(i);
        engine::Assets::Of(w).SetContentRoot(ORVA_SOURCE_DIR "/content");
        game::UseTemplateAssets(w);
        logs_.push_back(std::make_shared<engine::CaptureSink>());
        w.log().AddSink(logs_.back());
    }
    // As the lobby does: the queue stops in the join callback itself, so what arrived with the join (the
    // bots already made) waits for the map; the match manager resumes it.
    struct QueuePauser : net::MatchmakingCallbacks {
        net::RoomClient* client = nullptr;
        void onJoinedRoom() override { client->setMessageQueueRunning(false); }
    };
    void PauseOnJoin(size_t i) {
        pausers_.resize(size());
        pausers_[i] = std::make_unique<QueuePauser>();
        pausers_[i]->client = &client(i);
        client(i).addCallbackTarget(pausers_[i].get());
    }
    void Enter(size_t i) {
        ASSERT_TRUE(cluster_.StepUntil([&] { return client(i).inRoom(); }));
        client(i).removeCallbackTarget(pausers_[i].get());
        ASSERT_NE(engine::SceneManager::LoadSceneNow(world(i), room_.map), nullptr);
    }

    NetCluster cluster_;
    BotRoom room_;
    std::vector<std::shared_ptr<engine::CaptureSink>> logs_;
    std::vector<std::unique_ptr<QueuePauser>> pausers_;
};

}  // namespace orva::test
