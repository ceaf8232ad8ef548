/*
 * Checks how game events reach their handlers: the order of calls, changes made during a raise,
 * exceptions, arguments and the separation of worlds. Events are reached through static functions
 * that act on the world in scope, so each test puts a world in scope before it subscribes or
 * raises. Handlers mostly append a string to a shared list, and comparing that list shows which
 * ones ran, in what order and with what values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/World.h"
#include "game/core/vg_EventHandler.h"
#include "tests/game/core/GameProbes.h"

namespace orva::game::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A new world for each test means that no subscription carries over, so handlers need not be
// removed at the end.
struct EventBus : ::testing::Test {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
    std::vector<std::string> calls;
};

TEST_F(EventBus, HandlersRunSynchronouslyInSubscriptionOrder) {
    vg_EventHandler::OnRoundEnd().Add([&] { calls.push_back("hud"); });
    vg_EventHandler::OnRoundEnd().Add([&] { calls.push_back("movement"); });
    vg_EventHandler::OnRoundEnd().Add([&] { calls.push_back("health"); });
    vg_EventHandler::OnRoundEndEvent();
    EXPECT_THAT(calls, ElementsAre("hud", "movement", "health"));
}

TEST_F(EventBus, RaisingWithoutHandlersDoesNothingAndRemovalEmptiesTheEvent) {
    EXPECT_FALSE(vg_EventHandler::OnDamage().HasHandlers());
    vg_EventHandler::eDamage(DamageData{});  // no handler: nothing happens
    EventToken t = vg_EventHandler::OnDamage().Add([&](const DamageData& d) { calls.push_back(d.From); });
    DamageData d;
    d.From = "Sniper";
    vg_EventHandler::eDamage(d);
    // Removing through a pointer also clears the token, which the next line checks.
    vg_EventHandler::OnDamage().Remove(&t);
    EXPECT_FALSE(t);
    EXPECT_FALSE(vg_EventHandler::OnDamage().HasHandlers());
    // This raise finds no handler, so the list still holds a single "Sniper" at the end.
    vg_EventHandler::eDamage(d);
    EXPECT_THAT(calls, ElementsAre("Sniper"));
}

TEST_F(EventBus, ChangesDuringARaiseApplyFromTheNextRaise) {
    // Declared before the first handler, which captures it by reference, and filled in below
    // before the raise. By the time that handler runs, it holds the token of the second one.
    EventToken second;
    vg_EventHandler::OnChangeWeapon().Add([&](int id) {
        calls.push_back("first " + std::to_string(id));
        vg_EventHandler::OnChangeWeapon().Remove(second);
        vg_EventHandler::OnChangeWeapon().Add([&](int) { calls.push_back("added"); });
    });
    second = vg_EventHandler::OnChangeWeapon().Add(
        [&](int id) { calls.push_back("second " + std::to_string(id)); });
    vg_EventHandler::ChangeWeaponEvent(4);
    // The first handler removes the second and adds a third while the raise is running. The raise
    // keeps to the handlers it started with, so the removed one still runs and the new one does
    // not.
    EXPECT_THAT(calls, ElementsAre("first 4", "second 4"));
}

TEST_F(EventBus, AThrowingHandlerStopsTheRestAndReachesTheRaiser) {
    vg_EventHandler::OnFall().Add([&](float) { calls.push_back("a"); });
    vg_EventHandler::OnFall().Add([](float) { throw std::runtime_error("boom"); });
    vg_EventHandler::OnFall().Add([&](float) { calls.push_back("c"); });
    // The exception passes out through the raising call, and the handler subscribed after the
    // throwing one is skipped.
    EXPECT_THROW(vg_EventHandler::EventFall(2.5f), std::runtime_error);
    EXPECT_THAT(calls, ElementsAre("a"));
}

TEST_F(EventBus, RaiseOperationsPassTheirArgumentsToTheMatchingEvent) {
    // Each argument has its own value, so a swapped pair would show in the joined string.
    vg_EventHandler::OnKillFeed().Add([&](const std::string& kl, const std::string& kd, const std::string& hw,
                                          const std::string& team, int gid, int hs) {
        calls.push_back(kl + "|" + kd + "|" + hw + "|" + team + "|" + std::to_string(gid) + "|" +
                        std::to_string(hs));
    });
    vg_EventHandler::OnEffectChange().Add([&](bool a, bool b, bool c, bool d, bool e) {
        // Adding a bool to '0' gives the digit 0 or 1, so the five flags read as a pattern such as
        // 10101.
        calls.push_back(std::string("fx ") + char('0' + a) + char('0' + b) + char('0' + c) + char('0' + d) +
                        char('0' + e));
    });
    vg_EventHandler::OnLocalPlayerSpawn().Add([&] { calls.push_back("spawn"); });
    vg_EventHandler::OnKitAmmo().Add([&](int b, int c, int p) {
        calls.push_back("ammo " + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(p));
    });
    vg_EventHandler::OnRemoteActorChange(nullptr, true, false);  // no handler
    vg_EventHandler::KillEvent("Ann", "Bob", "M4", "Delta", 3, 1);
    vg_EventHandler::SetEffectChange(true, false, true, false, true);
    // The overload with five flags raises the effect change and not the spawn, so it adds "fx
    // 01010"; the call without arguments below adds "spawn".
    vg_EventHandler::PlayerLocalSpawnEvent(false, true, false, true, false);  // the effect-change alias
    vg_EventHandler::PlayerLocalSpawnEvent();
    vg_EventHandler::OnAmmo(30, 2, 1);
    EXPECT_THAT(calls, ElementsAre("Ann|Bob|M4|Delta|3|1", "fx 10101", "fx 01010", "spawn", "ammo 30,2,1"));
}

TEST(EventBusWorlds, EachWorldHasItsOwnEvents) {
    // Both worlds are alive at once, and the scope alone decides which one's events a static call
    // uses. The raise of 25 happens inside w2, so the handler added in w1 never runs and one stays
    // 0.
    engine::World w1(QuietWorld()), w2(QuietWorld());
    int one = 0, two = 0;
    {
        engine::World::Scope s(w1);
        vg_EventHandler::OnPickUp().Add([&](int n) { one += n; });
    }
    {
        engine::World::Scope s(w2);
        vg_EventHandler::OnPickUp().Add([&](int n) { two += n; });
        vg_EventHandler::PickUpEvent(25);
    }
    EXPECT_EQ(one, 0);
    EXPECT_EQ(two, 25);
}

}  // namespace
}  // namespace orva::game::testing
