/*
 * Checks the order of work inside one frame: network callbacks come first, component ticks after
 * them. A matchmaking listener and an update probe write to the same log, each with the current
 * frame number, and the test then looks at the entry that follows the join.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/game/core/GameProbes.h"
#include "tests/support/NetCluster.h"

namespace orva::game::testing {
namespace {

// Everything is logged with its frame number, so the order inside one frame shows.
struct JoinListener : net::MatchmakingCallbacks {
    CallLog* log = nullptr;
    engine::World* world = nullptr;
    void onJoinedRoom() override { log->push_back("joined@" + std::to_string(world->time().frameCount())); }
};

TEST(DispatcherNetwork, IncomingMessagesAreDispatchedBeforeTheTicksOfTheSameFrame) {
    test::NetCluster cluster;
    engine::World& w = cluster.world(0);
    CallLog log;
    {
        engine::World::Scope scope(w);
        w.CreateGameObject("Manager")->AddComponent<vg_UpdateManager>();
        // With a null log the probe records nothing by itself, so its only lines are the numbered
        // ones that onTick writes.
        auto* probe = Spawn<UpdateOnly>(w, nullptr, "probe");
        probe->onTick = [&] { log.push_back("update@" + std::to_string(w.time().frameCount())); };
    }
    JoinListener listener;
    // Both pointers must be set before the listener is added as a target, because the callback
    // uses them unchecked.
    listener.log = &log;
    listener.world = &w;
    cluster.client(0).addCallbackTarget(&listener);
    cluster.Step();
    ASSERT_TRUE(cluster.client(0).createRoom("r", {}));
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(0).inRoom(); }));
    auto joined =
        std::find_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("joined@", 0) == 0; });
    ASSERT_NE(joined, log.end());
    ASSERT_NE(joined + 1, log.end());
    // For "joined@12" this keeps "@12", so the next entry must be "update@12". An "update@13"
    // there would mean that frame 12 had ticked before the dispatch.
    const std::string frame = joined->substr(joined->find('@'));
    EXPECT_EQ(*(joined + 1), "update" + frame);  // the same frame's tick comes after the dispatch
}

}  // namespace
}  // namespace orva::game::testing
