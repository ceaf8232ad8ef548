// Explosions across peers: a grenade's blast hurts by distance and not through a wall, only from the real
// copy, within bounds every peer checks; a fire bomb's area burns whoever stands in it until it goes out.
// Clean and on a slow, lossy network.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/physics/BoxCollider.h"
#include "game/weapons/vg_Blast.h"
#include "game/weapons/vg_DamageArea.h"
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

class Blasts : public ::testing::TestWithParam<Link> {
  public:
    static test::MatchRoom Tdm() {
        test::MatchRoom r;
        r.mode = "TDM";
        r.timeRoom = 600;
        return r;
    }
    float Wait() const { return GetParam().link.latencyMs > 0 ? 3.0f : 1.0f; }
};

constexpr int kFrag = 2, kMolotov = 8;

game::vg_Blast* BlastOn(ItemsCluster& m, size_t peer, engine::Vector3 at, bool copy) {
    return m.On(peer, [&](MatchScene&) {
        engine::GameObject* go =
            engine::Resources::Instantiate("GrenadeBlast", at, engine::Quaternion::identity());
        auto* blast = go->GetComponent<game::vg_Blast>();
        blast->WeaponID = kFrag;
        blast->explosionDamage = static_cast<float>(game::vg_GameData::Instance()->GetWeapon(kFrag).Damage);
        blast->isNetwork = copy;
        return blast;
    });
}

void Wall(ItemsCluster& m, size_t peer, engine::Vector3 centre, engine::Vector3 size) {
    m.On(peer, [&](MatchScene&) {
        engine::GameObject* w = m.net().world(peer).CreateGameObject("Wall");
        w->transform()->setPosition(centre);
        w->AddComponent<engine::BoxCollider>()->size = size;
        return 0;
    });
}

TEST_P(Blasts, AGrenadeHurtsByDistanceAndNotThroughAWall) {
    ItemsCluster m(4, Tdm(), GetParam().link);
    m.StartWithHubs({Team::Delta, Team::Recon, Team::Recon, Team::Recon});
    if (HasFatalFailure()) return;
    m.NoRegeneration();
    const engine::Vector3 centre{0, 0, 0};
    m.Place(0, {0, 0, -20});
    m.Place(1, {2, 0, 0});   // in the open, 2 m away
    m.Place(2, {-3, 0, 0});  // 3 m away behind a wall
    m.Place(3, {0, 0, 9});   // beyond the radius
    for (size_t i = 0; i < m.size(); ++i) Wall(m, i, {-1.5f, 1, 0}, {0.3f, 3, 3});
    m.Step(2);

    BlastOn(m, 1, centre, true);  // a copy somewhere else hurts no one
    game::vg_Blast* blast = BlastOn(m, 0, centre, false);
    float d = engine::Vector3::Distance(centre, m.Character(0, 1)->transform()->position());
    int want = game::vg_Blast::Falloff(blast->explosionDamage, blast->explosionRadius, d);
    ASSERT_GT(want, 0);
    ASSERT_LT(want, blast->explosionDamage);
    m.Step(Wait());
    for (size_t on = 0; on < m.size(); ++on) {
        EXPECT_NEAR(m.Character(on, 1)->health, 100.0f - want, 0.01f) << on;
        EXPECT_FLOAT_EQ(m.Character(on, 2)->health, 100) << "covered, on " << on;
        EXPECT_FLOAT_EQ(m.Character(on, 3)->health, 100) << "out of reach, on " << on;
        EXPECT_FLOAT_EQ(m.Character(on, 0)->health, 100) << "the thrower, on " << on;
    }

    // A hostile peer claims the same grenade's full damage on a victim 9 m from its centre, and a blast from
    // a rifle: both are refused alike everywhere.
    auto claim = [&](float damage, engine::Vector3 from, int gun) {
        net::ValueArray args{net::Value(damage),
                             net::Value(m.Nick(3)),
                             net::Value(int32_t(game::DamageCause::Explosion)),
                             net::Value(from.toValue()),
                             net::Value(false),
                             net::Value(int32_t(gun)),
                             net::Value(int32_t(m.Actor(3)))};
        m.client(3).rpc(m.Character(3, 0)->networkView()->viewId(), "SyncDamage", args,
                        net::RpcTarget::AllBuffered);
    };
    claim(blast->explosionDamage, {0, 0, -11}, kFrag);
    claim(20, m.Character(3, 0)->transform()->position(), 0);
    m.Step(Wait());
    for (size_t on = 0; on < m.size(); ++on) {
        EXPECT_FLOAT_EQ(m.Character(on, 0)->health, 100) << on;
        EXPECT_TRUE(m.client(on).inRoom()) << on;
    }
    EXPECT_TRUE(m.Logged(0, "SyncDamage refused from actor " + std::to_string(m.Actor(3))));
}

TEST_P(Blasts, AFireAreaBurnsWhoeverStandsInItAndStopsWhenItGoesOut) {
    ItemsCluster m(3, Tdm(), GetParam().link);
    m.StartWithHubs({Team::Delta, Team::Recon, Team::Recon});
    if (HasFatalFailure()) return;
    m.NoRegeneration();
    m.Place(0, {0, 0, -15});
    m.Place(1, {0, 0, 0});
    m.Place(2, {6, 0, 0});
    m.Step(2);
    // The fire bomb went off at peer 1's feet: the thrower's copy is real, the others replay it.
    float lifeTime = 0;
    for (size_t i = 0; i < m.size(); ++i)
        lifeTime = m.On(i, [&](MatchScene&) {
            engine::GameObject* go =
                engine::Resources::Instantiate("FireArea", {0, 0.2f, 0}, engine::Quaternion::identity());
            auto* area = go->GetComponent<game::vg_DamageArea>();
            area->SetInfo(m.Nick(0), i != 0);
            area->WeaponID = kMolotov;
            return area->LifeTime;
        });
    ASSERT_GT(lifeTime, 2);
    m.Step(2.5f);
    float burnt = m.Character(1, 1)->health;
    EXPECT_LT(burnt, 100);
    EXPECT_FLOAT_EQ(m.Character(1, 2)->health, 100) << "standing outside";
    ASSERT_TRUE(m.StepUntil(
        [&] {
            return m.On(0, [&](MatchScene&) {
                return m.net().world(0).FindObjectsOfType<game::vg_DamageArea>().empty();
            });
        },
        lifeTime + 2));
    m.Step(Wait());
    float out = m.Character(1, 1)->health;
    EXPECT_LT(out, burnt);
    m.Step(3);
    for (size_t on = 0; on < m.size(); ++on) {
        // (regeneration may raise it again)
        EXPECT_GE(m.Character(on, 1)->health, out - 0.01f) << "burning stopped with the fire, on " << on;
        EXPECT_TRUE(m.net().world(on).FindObjectsOfType<game::vg_DamageArea>().empty()) << on;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Blasts,
                         ::testing::Values(Link{"Clean", {}}, Link{"SlowLossy", test::kSlowLossyLink}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Full damage at the centre, none at the radius, truncated toward zero in between.
TEST(BlastFalloff, LinearAndTruncated) {
    struct Case {
        float damage, radius, d;
        int want;
    };
    for (Case c : {Case{110, 6, 0, 110}, Case{110, 6, 6, 0}, Case{110, 6, 7, 0}, Case{110, 6, 3, 55},
                   Case{99.8f, 10, 0, 99}, Case{100, 10, 0.01f, 99}, Case{50, 0, 0, 0}})
        EXPECT_EQ(game::vg_Blast::Falloff(c.damage, c.radius, c.d), c.want) << c.damage << " " << c.d;
}

}  // namespace
