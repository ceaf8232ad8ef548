// Supply kits across peers: a level kit taken on one peer disappears on every peer and returns after its
// delay; an air drop called by one player arrives on every peer once; clean and on a slow, lossy network.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "game/core/vg_EventHandler.h"
#include "game/items/vg_DropDispacher.h"
#include "game/items/vg_ItemManager.h"
#include "game/items/vg_MedicalKit.h"
#include "tests/scenarios/weapons/ItemsCluster.h"

using namespace orva;
using game::Team;
using test::ItemsCluster;
using test::MatchScene;

namespace {

// One network condition to run the suite under; the name becomes the suffix of the generated
// test's name.
struct Link {
    const char* name;
    net::LinkConditions link;
};

class Kits : public ::testing::TestWithParam<Link> {
  public:
    // Extra seconds for messages to reach every peer: 1 on a link with no latency, 3 on the slow
    // one with its 100 ms each way.
    float Wait() const { return GetParam().link.latencyMs > 0 ? 3.0f : 1.0f; }
};

// Seconds, handed to the item manager and the drop hub below; the tests build their deadlines from
// the same constants, so a changed delay moves both.
constexpr float kRespawn = 4;
constexpr float kFall = 2;
const engine::Vector3 kMedKitAt{5, 0.5f, 5};

// What a map carries: the item manager with one medical kit, and the drop hub.
void AddKits(ItemsCluster& m, size_t i) {
    // Each object stays inactive until its tag, view id, settings and child kit are in place, so
    // nothing starts half configured.
    m.On(i, [&](MatchScene&) {
        engine::World& w = m.net().world(i);
        engine::GameObject* go = w.CreateGameObject("ItemManager");
        go->SetActive(false);
        go->setTag("ItemManager");
        // The view ids 41 and 42 must be the same on every peer and differ from the pick-up hub's
        // 40, since an RPC finds its object by this id.
        go->AddComponent<net::NetworkView>()->ViewId = 41;
        go->AddComponent<game::vg_ItemManager>()->TimeToRespawn = kRespawn;
        engine::Resources::Instantiate("MedKit", kMedKitAt, engine::Quaternion::identity(), go->transform());
        go->SetActive(true);
        engine::GameObject* hub = w.CreateGameObject("DropDispacher");
        hub->SetActive(false);
        hub->AddComponent<net::NetworkView>()->ViewId = 42;
        auto* drops = hub->AddComponent<game::vg_DropDispacher>();
        drops->DeliveryTime = kFall;
        drops->DropDeliveryTemplate = engine::Assets::Of(w).LoadTemplate("DropDelivery");
        // Order matters: the air drop test asks for entry 0, the medical kit, and later for entry
        // 1.
        drops->AvailableDrops = {{"Medical", engine::Assets::Of(w).LoadTemplate("MedKit")},
                                 {"Ammo", engine::Assets::Of(w).LoadTemplate("AmmoKit")}};
        hub->SetActive(true);
        return 0;
    });
}

// The search includes inactive objects and then tests the active flag, so a kit that is switched
// off and one that no longer exists both read as false. Type 1 is the level kit, which keeps
// air-dropped kits out of the answer.
bool LevelKitActive(ItemsCluster& m, size_t i) {
    return m.On(i, [&](MatchScene&) {
        for (auto* k : m.net().world(i).FindObjectsOfType<game::vg_MedicalKit>(true))
            if (k->typekit == 1) return k->gameObject()->activeInHierarchy();
        return false;
    });
}

// Returns names rather than a count, so a test can check both how many kits came down and which;
// inactive ones are included.
std::vector<std::string> Delivered(ItemsCluster& m, size_t i) {
    return m.On(i, [&](MatchScene&) {
        std::vector<std::string> names;
        for (auto* k : m.net().world(i).FindObjectsOfType<game::vg_MedicalKit>(true))
            if (k->typekit == 2) names.push_back(k->gameObject()->name());
        return names;
    });
}

TEST_P(Kits, ALevelKitTakenOnOnePeerGoesEverywhereAndReturnsAfterItsDelay) {
    ItemsCluster m(3, {}, GetParam().link);
    m.StartWithHubs({Team::Delta, Team::Recon, Team::Recon}, [&](size_t i) { AddKits(m, i); });
    // A failed ASSERT inside StartWithHubs only leaves that helper, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
    m.NoRegeneration();
    // 3 m from the kit along z, so the player can be hurt before touching it.
    m.Place(1, {5, 0, 8});
    m.Step(1);
    m.Hit(0, 1, "Chest", 24);
    ASSERT_TRUE(m.StepUntil([&] { return m.Character(1, 1)->health < 100; }, 10));
    // With regeneration off, a later rise above this value comes from the kit.
    float hurt = m.Character(1, 1)->health;
    for (size_t i = 0; i < m.size(); ++i) ASSERT_TRUE(LevelKitActive(m, i)) << i;
    m.Place(1, {kMedKitAt.x, 0, kMedKitAt.z});
    // Needs one moment when the kit is gone on all three peers, so the news must spread within the
    // 4 s before it returns.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            for (size_t i = 0; i < m.size(); ++i)
                if (LevelKitActive(m, i)) return false;
            return true;
        },
        10));
    // The kit gives 25 and stops at 100: from 60 health to 85, from 80 to 100.
    EXPECT_FLOAT_EQ(m.Character(1, 1)->health, std::min(100.0f, hurt + 25));
    ASSERT_TRUE(m.StepUntil([&] { return m.Character(0, 1)->health > hurt; }, 10))
        << "the others see the health";
    // Back on every peer after the delay.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            for (size_t i = 0; i < m.size(); ++i)
                if (!LevelKitActive(m, i)) return false;
            return true;
        },
        kRespawn + 5));
}

TEST_P(Kits, AnAirDropCalledByOnePlayerArrivesOnEveryPeerOnce) {
    ItemsCluster m(3, {}, GetParam().link);
    m.StartWithHubs({Team::Delta, Team::Recon, Team::Recon}, [&](size_t i) { AddKits(m, i); });
    if (HasFatalFailure()) return;
    m.Place(0, {0, 0, -10});
    m.Place(1, {0, 0, 20});
    m.Step(1);
    // The event is raised in peer 0's world alone; the other peers can learn of the drop only over
    // the network.
    m.On(0, [&](MatchScene&) {
        game::vg_EventHandler::KitAirEvent({0, 0.5f, -8}, 0);  // the marker's call, a medical kit
        return 0;
    });
    // The deadline is 2 + 2 + 1.5 + 1 + 2 = 8.5 s on the clean link and 10.5 s on the slow one.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            for (size_t i = 0; i < m.size(); ++i)
                if (Delivered(m, i).size() != 1) return false;
            return true;
        },
        2 + kFall + 1.5f + Wait() + 2));
    // The wait above ends as soon as each peer has one kit; this pause gives a late duplicate time
    // to show up.
    m.Step(Wait());
    for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(Delivered(m, i), std::vector<std::string>{"Kit0"}) << i;
    // A hostile peer calls a drop 100 m from its character: refused everywhere.
    m.client(2).rpc(42, "RpcKitDelivery",
                    {net::Value(engine::Vector3{0, 0, 120}.toValue()), net::Value(int32_t(1))},
                    net::RpcTarget::All);
    // As long as a real delivery would need, 6.5 s or 8.5 s, so an unchanged count means the call
    // was dropped and not merely still falling.
    m.Step(2 + kFall + 1.5f + Wait());
    for (size_t i = 0; i < m.size(); ++i) {
        // The one kit is still the first drop's, and the refusal is logged on the sending peer
        // too, as the call targets all.
        EXPECT_EQ(Delivered(m, i).size(), 1u) << i;
        EXPECT_TRUE(m.Logged(i, "RpcKitDelivery refused from actor " + std::to_string(m.Actor(2)))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Kits,
                         ::testing::Values(Link{"Clean", {}}, Link{"SlowLossy", test::kSlowLossyLink}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

}  // namespace
