// Weapon pick-ups across peers: a drop appears on every peer under one name, two players reaching for it
// at once never both get it, and a hostile peer can neither take from afar nor drop in another's name;
// clean and on a slow, lossy network.
#include <gtest/gtest.h>

#include "net/client/NetworkSession.h"
#include "tests/scenarios/weapons/ItemsCluster.h"

using namespace orva;
using game::Team;
using test::ItemsCluster;
using test::MatchScene;

namespace {

struct Link {
    const char* name;
    net::LinkConditions link;
};

class PickUps : public ::testing::TestWithParam<Link> {
  public:
    static test::MatchRoom Ffa() {
        test::MatchRoom r;
        r.mode = "FFA";
        r.timeRoom = 600;
        return r;
    }
};

TEST_P(PickUps, ADropAppearsEverywhereAndOnlyOneOfTwoReachingPlayersGetsIt) {
    ItemsCluster m(3, Ffa(), GetParam().link);
    m.StartWithHubs({Team::All, Team::All, Team::All});
    if (HasFatalFailure()) return;
    // Every class loadout fills four slots; this one is the Assault's.
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(m.Guns(0)->GetEquippedGunID(slot), slot);
    m.Place(0, {0, 0, 0});
    m.Place(1, {1.5f, 0, 0});
    m.Place(2, {0, 0, 30});
    m.Step(2);

    // Peer 2 drops its rifle next to itself: every peer creates the same pick-up.
    m.On(2, [&](MatchScene&) {
        m.Guns(2)->ThrwoCurrent(false);
        return 0;
    });
    bool ok = m.StepUntil(
        [&] { return m.PickupNames(0).size() == 1 && m.PickupsEverywhere(m.PickupNames(0)); }, 10);
    ASSERT_TRUE(ok);
    std::string name = m.PickupNames(0)[0];
    EXPECT_EQ(name.rfind("PickUpAR7" + m.Nick(2), 0), 0u) << name;

    // A sniper rifle dropped between peers 0 and 1; both reach for it in the same frame.
    m.On(0, [&](MatchScene&) {
        m.Hub(0)->TrownGun(5, {0.75f, 0.3f, 0}, {3, 5}, false);
        return 0;
    });
    ASSERT_TRUE(m.StepUntil(
        [&] { return m.PickupNames(0).size() == 2 && m.PickupsEverywhere(m.PickupNames(0)); }, 10));
    std::string sniper;
    for (auto& n : m.PickupNames(0))
        if (n.rfind("PickUpSR3", 0) == 0) sniper = n;
    ASSERT_FALSE(sniper.empty());
    for (size_t i : {size_t(0), size_t(1)})
        m.On(i, [&](MatchScene&) {
            m.Pickup(i, sniper)->Pickup();
            return 0;
        });
    ASSERT_TRUE(m.StepUntil(
        [&] {
            int holders = 0;
            for (size_t i : {size_t(0), size_t(1)}) holders += m.Guns(i)->GetCurrentGunID() == 5 ? 1 : 0;
            return holders == 1 && m.PickupsEverywhere(m.PickupNames(0)) && m.PickupNames(0).size() == 2;
        },
        15));
    // The winner swapped its rifle for the sniper rifle: the rifle now lies on every peer, the sniper
    // rifle nowhere, and the loser still holds its rifle.
    int winner = m.Guns(0)->GetCurrentGunID() == 5 ? 0 : 1;
    EXPECT_EQ(m.Guns(1 - winner)->GetCurrentGunID(), 0);
    for (auto& n : m.PickupNames(0)) EXPECT_EQ(n.rfind("PickUpSR3", 0), std::string::npos) << n;
    EXPECT_EQ(m.Guns(0)->PickedUp + m.Guns(1)->PickedUp, 1);
}

// A player's own calls come back from the relay after its death has already removed its character there,
// while every other peer still saw it alive: the drop at death and a take just before dying count on the
// dying player's own peer as on the others.
TEST_P(PickUps, CallsEchoedAfterTheSendersDeathCountOnItsOwnPeerToo) {
    ItemsCluster m(3, Ffa(), GetParam().link);
    m.StartWithHubs({Team::All, Team::All, Team::All});
    if (HasFatalFailure()) return;
    m.Place(0, {0, 0, 0});
    m.Place(1, {0, 0, 30});
    m.Place(2, {30, 0, 0});
    m.Step(2);
    game::vg_PlayerDamageManager* dying = m.Character(1, 1);
    m.On(1, [&](MatchScene&) {
        m.Hub(1)->TrownGun(4, dying->transform()->position() + engine::Vector3{0, 0.3f, 0.5f}, {2, 8}, false);
        net::NetworkSession::Of(m.net().world(1)).Destroy(dying->gameObject());
        return 0;
    });
    ASSERT_TRUE(m.StepUntil(
        [&] { return m.PickupNames(0).size() == 1 && m.PickupsEverywhere(m.PickupNames(0)); }, 10))
        << "peer 1 holds " << m.PickupNames(1).size() << " pick-ups";
    std::string name = m.PickupNames(0)[0];
    engine::Vector3 lying = m.Pickup(0, name)->transform()->position();
    m.Place(0, {lying.x, 0, lying.z + 1});
    m.Step(1);
    game::vg_PlayerDamageManager* taker = m.Character(0, 0);
    m.On(0, [&](MatchScene&) {
        m.Pickup(0, name)->Pickup();
        taker->dead = true;  // shot in the same frame
        return 0;
    });
    ASSERT_TRUE(m.StepUntil([&] { return m.PickupsEverywhere({}); }, 10))
        << "peer 0 holds " << m.PickupNames(0).size() << " pick-ups";
}

INSTANTIATE_TEST_SUITE_P(Links, PickUps,
                         ::testing::Values(Link{"Clean", {}}, Link{"SlowLossy", test::kSlowLossyLink}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

// A hostile peer names a pick-up far from its character, a weapon the pick-up does not hold, and drops a
// weapon in another player's name: every peer refuses all three alike and keeps serving the others.
TEST(PickUpsHostile, FarTakesWrongWeaponsAndDropsInAnothersNameAreRefusedEverywhere) {
    ItemsCluster m(3, PickUps::Ffa());
    m.StartWithHubs({Team::All, Team::All, Team::All});
    if (HasFatalFailure()) return;
    m.Place(0, {0, 0, 0});
    m.Place(2, {0, 0, 30});
    m.Step(2);
    m.On(0, [&](MatchScene&) {
        m.Hub(0)->TrownGun(4, {0, 0.3f, 0.5f}, {2, 8}, false);
        return 0;
    });
    ASSERT_TRUE(m.StepUntil(
        [&] { return m.PickupNames(0).size() == 1 && m.PickupsEverywhere(m.PickupNames(0)); }, 10));
    std::string name = m.PickupNames(0)[0];
    auto hubView = ItemsCluster::kPickUpHubView;
    net::ValueArray info{net::Value(int32_t(9)), net::Value(int32_t(99))};
    m.client(2).rpc(hubView, "PickUp", {net::Value(name), net::Value(int32_t(4)), net::Value(info)},
                    net::RpcTarget::All);
    m.net().Settle();
    engine::Vector3 lying =
        m.Pickup(2, name)->transform()->position();  // it was pushed away from the thrower
    m.Place(2, {lying.x, 0, lying.z + 1});
    m.Step(1);
    m.client(2).rpc(hubView, "PickUp", {net::Value(name), net::Value(int32_t(0)), net::Value(info)},
                    net::RpcTarget::All);
    int view0 = m.Character(0, 0)->networkView()->viewId();
    net::ValueArray forged{net::Value(int32_t(1)), net::Value(int32_t(12)), net::Value(int32_t(view0))};
    m.client(2).rpc(hubView, "TrowGunRPC",
                    {net::Value(int32_t(7)), net::Value(engine::Vector3{0, 0.3f, 0}.toValue()),
                     net::Value(m.Nick(0) + "12"), net::Value(forged), net::Value(false)},
                    net::RpcTarget::All);
    m.net().Settle();
    m.Step(1);
    EXPECT_TRUE(m.PickupsEverywhere({name}));
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_TRUE(m.Logged(i, "PickUp refused from actor " + std::to_string(m.Actor(2)))) << i;
        EXPECT_TRUE(m.Logged(i, "TrowGunRPC refused from actor " + std::to_string(m.Actor(2)))) << i;
        EXPECT_TRUE(m.client(i).inRoom()) << i;
    }
    // Near it now and naming the right weapon, the same peer takes it.
    m.client(2).rpc(hubView, "PickUp", {net::Value(name), net::Value(int32_t(4)), net::Value(info)},
                    net::RpcTarget::All);
    ASSERT_TRUE(m.StepUntil([&] { return m.PickupsEverywhere({}); }, 5));
}

}  // namespace
