// The victim's kill camera and its panel, on a clean and on a slow, lossy network; the orbit's bounds and
// the spectator camera's speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "game/match/vg_SpectatorCamera.h"
#include "game/match_features/vg_KillCamUI.h"
#include "game/player/vg_BodyPartManager.h"
#include "game/player/vg_KillCam.h"
#include "tests/scenarios/combat/CombatCluster.h"

namespace orva {
namespace {

using game::Team;
using test::CombatCluster;
using test::MatchRoom;
using test::MatchScene;

// The name becomes the suffix of each generated test, so it has to be unique and made of letters,
// digits or underscores. A latency above zero in the link also makes the tests wait longer for
// replication.
struct Link {
    const char* name;
    net::LinkConditions link;
};

MatchRoom Tdm() {
    MatchRoom r;
    r.mode = "TDM";
    r.timeRoom = 600;
    return r;
}

// The map's panel under the HUD, as the hub references it.
void AddPanel(CombatCluster& m, size_t i) {
    // The object is switched off before the component is added, so the panel starts hidden and can
    // only be seen active once something shows it. Call this before the death whose panel is to be
    // checked.
    m.On(i, [&](MatchScene& s) {
        engine::GameObject* go = m.net().world(i).CreateGameObject("KillCamPanel");
        go->SetActive(false);
        s.ui->KillCamUI = go->AddComponent<game::vg_KillCamUI>();
        return 0;
    });
}

// Null while that peer has no kill camera; the tests use the change from null and back as the sign
// of a death and of a respawn.
game::vg_KillCam* CamOn(CombatCluster& m, size_t i) {
    return m.On(i, [&](MatchScene&) { return m.net().world(i).FindObjectOfType<game::vg_KillCam>(); });
}

// The cast is unchecked: it relies on AddPanel having stored a vg_KillCamUI in this peer's UI.
game::vg_KillCamUI* Panel(CombatCluster& m, size_t i) {
    return m.On(i, [&](MatchScene& s) { return static_cast<game::vg_KillCamUI*>(s.ui->KillCamUI.get()); });
}

class KillCam : public ::testing::TestWithParam<Link> {};

// Peer 0 is the killer and peer 1 the victim, and everything about the camera and the panel is
// read on peer 1.
TEST_P(KillCam, FollowsTheKillerAndNamesHimWithHisHealthUntilTheRespawn) {
    CombatCluster m(3, Tdm(), GetParam().link);
    m.Start({Team::Delta, Team::Recon, Team::Recon});
    AddPanel(m, 1);
    // The health values below are compared exactly, so none may creep back up between the hits.
    m.NoRegeneration();

    // The victim wounds the killer first, so the panel has a health other than full to show.
    m.Hit(1, 0, "Chest", 35);  // 35 + the chest's 2
    // 100 - 37 = 63, awaited on the victim's peer because that copy of the killer is the one
    // standing beside its camera.
    ASSERT_TRUE(m.StepUntil([&] { return m.Character(1, 0) && m.Character(1, 0)->health == 63; }, 10));
    // 100 - 44 = 56, then 56 - 44 = 12, so the third head shot, after the loop, is the one that
    // kills. Waiting for each value keeps the hits apart.
    for (float left : {56.0f, 12.0f}) {  // head shots of 24 + the head's 20
        m.Hit(0, 1, "HeadBox", 24);
        ASSERT_TRUE(m.StepUntil([&] { return m.Character(0, 1) && m.Character(0, 1)->health == left; }, 10));
    }
    m.Hit(0, 1, "HeadBox", 24);
    ASSERT_TRUE(m.StepUntil([&] { return CamOn(m, 1) != nullptr; }, 10));

    // Every respawn count the victim's HUD shows, from the death on.
    std::vector<std::string> counts;
    // Adds the label only when it differs from the last one kept, so a count shown over many
    // frames is listed once, while a count that jumped back would appear again and fail the final
    // comparison.
    auto record = [&] {
        const std::string& c = m.scene(1).ui->RespawnCountLabel;
        if (!c.empty() && (counts.empty() || counts.back() != c)) counts.push_back(c);
    };
    // Steps by the victim's clock and samples the label each time the condition is checked. A
    // plain Step here would let counts pass unrecorded.
    auto stepFor = [&](float seconds) {
        float until = m.net().world(1).time().time() + seconds;
        m.StepUntil([&] {
            record();
            return m.net().world(1).time().time() >= until;
        });
    };
    // Catches a count that is already on the HUD when the camera is first found.
    record();

    game::vg_KillCam* cam = CamOn(m, 1);
    // This is the victim's own copy of the killer, so the position read from it later has to
    // arrive over the network.
    engine::Transform* killer = m.Character(1, 0)->transform();
    EXPECT_EQ(cam->target.get(), killer);
    EXPECT_TRUE(cam->canManipulate);
    EXPECT_FALSE(CamOn(m, 0)) << "the camera lives on the victim's peer only";
    EXPECT_FALSE(CamOn(m, 2));
    game::vg_KillCamUI* panel = Panel(m, 1);
    EXPECT_TRUE(m.scene(1).ui->KillCamShown);
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    EXPECT_EQ(panel->KillerName, m.Nick(0));
    EXPECT_EQ(panel->KillerHealth, "HEALTH: 63");
    EXPECT_EQ(panel->GunName, "AR-7");
    EXPECT_EQ(panel->Spectating, "<size=8>SPECTATING:</size>\n" + m.Nick(0));

    // After the pull-back the camera orbits the killer, also once he has moved on his own peer.
    stepFor(1.2f);
    EXPECT_FALSE(cam->ZoomRunning());
    m.On(0, [&](MatchScene&) {
        m.Character(0, 0)->transform()->setPosition({4, 0, 6});
        return 0;
    });
    // The move is made on peer 0 and has to reach the copy on peer 1, which takes longer on the
    // slow link.
    stepFor(GetParam().link.latencyMs > 0 ? 2.0f : 0.5f);
    // The raw pointer cam is used again below, so the camera must not have been removed by a
    // respawn yet.
    ASSERT_TRUE(CamOn(m, 1));
    engine::Vector3 at = killer->position();
    EXPECT_NEAR(at.x, 4, 0.6f);
    // The orbit turns around a point 1 m above the target's origin, so the distance is measured
    // from there and not from the feet.
    engine::Vector3 pivot{at.x, at.y + 1, at.z};
    EXPECT_NEAR(engine::Vector3::Distance(cam->transform()->position(), pivot), cam->distance, 0.05f);

    // The respawn count runs down to 0; the respawn removes the camera and hides the panel.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            // Recording goes on inside the condition, so the rest of the countdown is kept up to
            // the step that ends the wait.
            record();
            return !CamOn(m, 1) && m.Character(1, 1) && !m.Character(1, 1)->dead;
        },
        15));
    EXPECT_FALSE(m.scene(1).ui->KillCamShown);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    // The whole sequence is compared, so a skipped, repeated or reordered number fails.
    EXPECT_EQ(counts, (std::vector<std::string>{"RESPAWN IN: 4", "RESPAWN IN: 3", "RESPAWN IN: 2",
                                                "RESPAWN IN: 1", "RESPAWN IN: 0"}));
}

TEST_P(KillCam, ASuicideStaysOnTheOwnBodyWithoutOrbit) {
    CombatCluster m(2, Tdm(), GetParam().link);
    m.Start({Team::Delta, Team::Recon});
    AddPanel(m, 1);
    m.On(1, [](MatchScene& s) {
        s.gm->Suicide();
        return 0;
    });
    ASSERT_TRUE(m.StepUntil([&] { return CamOn(m, 1) != nullptr; }, 10));
    game::vg_KillCam* cam = CamOn(m, 1);
    ASSERT_TRUE(cam->target);
    EXPECT_EQ(cam->target->gameObject()->name(), "Pelvis");
    // The pelvis alone could belong to anyone's body; the root's name ties it to the local
    // player's.
    EXPECT_EQ(cam->target->root()->gameObject()->name(), "YOU");
    EXPECT_FALSE(cam->canManipulate);
    // The pull-back ends 3 m behind the pelvis as the camera faced it, then the camera stays put.
    m.Step(1.5f);
    // Sampled after 1.5 s, when the pull-back is over; the next half second must then leave the
    // camera where it is.
    engine::Vector3 still = cam->transform()->position();
    m.Step(0.5f);
    EXPECT_LT(engine::Vector3::Distance(cam->transform()->position(), still), 0.01f);
    EXPECT_EQ(Panel(m, 1)->KillerName, m.Nick(1));
}

INSTANTIATE_TEST_SUITE_P(Links, KillCam,
                         ::testing::Values(Link{"Clean", {}},
                                           Link{"Slow", net::LinkConditions{100, 20, 5, 0, 0}}),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

// A single room with no network traffic to speak of: the camera's own arithmetic.
class KillCamAlone : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Start({Team::Delta});
        AddPanel(m, 0);
    }
    // The target object is made first and never handed to the camera: SetTarget gets only its
    // name. The actor passed is the local player, as for a suicide, so only the Bot cause and the
    // name tell the two apart.
    game::vg_KillCam* NewCam(engine::Vector3 targetAt) {
        return m.On(0, [&](MatchScene&) {
            engine::World& w = m.net().world(0);
            engine::GameObject* t = w.CreateGameObject("Rook");
            t->transform()->setPosition(targetAt);
            engine::GameObject* go = w.CreateGameObject("Cam");
            auto* cam = go->AddComponent<game::vg_KillCam>();
            cam->SetTarget(m.Actor(0), game::DamageCause::Bot, "Rook", nullptr);
            return cam;
        });
    }
    // The override stays in force until it is set again, so callers put it back to 0 after the
    // step they want.
    void Axis(const char* name, float v) {
        m.On(0, [&](MatchScene&) {
            engine::Input::Of(m.net().world(0)).SetAxisOverride(name, v);
            return 0;
        });
    }
    CombatCluster m{1, Tdm()};
};

TEST_F(KillCamAlone, ABotKillIsFollowedByNameEvenWhenTheLocalPlayerSentTheDamage) {
    game::vg_KillCam* cam = NewCam({3, 0, 3});
    EXPECT_TRUE(cam->canManipulate);
    EXPECT_EQ(cam->target->gameObject()->name(), "Rook");
}

TEST_F(KillCamAlone, OrbitStartsBehindTheTargetAndKeepsPitchAndDistanceInBounds) {
    game::vg_KillCam* cam = NewCam({3, 0, 3});
    m.On(0, [&](MatchScene&) {
        // Called directly, so the starting pose can be checked without stepping time. With the
        // target at (3, 0, 3) the pivot is (3, 1, 3), and 10 m behind it is (3, 1, -7).
        cam->Orbit();
        return 0;
    });
    engine::Vector3 p = cam->transform()->position();
    EXPECT_NEAR(p.x, 3, 1e-3);
    EXPECT_NEAR(p.y, 1, 1e-3);
    EXPECT_NEAR(p.z, 3 - 10, 1e-3);

    struct Case {
        const char* axis;
        float value;
        float pitch, distance;
    };
    // The pointer's pitch and the scroll, pushed far past the limits each way; 5 m per unit of scroll.
    const Case cases[] = {{"Mouse Y", -1000, 80, 10},
                          {"Mouse Y", 1000, -20, 10},
                          {"Mouse ScrollWheel", 0.4f, -20, 8},
                          {"Mouse ScrollWheel", 100, -20, 0.5f},
                          {"Mouse ScrollWheel", -100, -20, 15}};
    // The cases share one camera and build on each other, so their order matters. The pitch stays
    // at -20 once reached; the distance goes 10 - 0.4 * 5 = 8, then 8 - 500 is held at 0.5, and
    // 0.5 + 500 at 15.
    for (const Case& c : cases) {
        Axis(c.axis, c.value);
        // Exactly one step: a second one with the scroll at 0.4 would bring the distance to 6
        // instead of 8.
        m.Step(1.0f / 30);  // one orbit step
        Axis(c.axis, 0);
        EXPECT_FLOAT_EQ(cam->y, c.pitch) << c.axis << " " << c.value;
        EXPECT_FLOAT_EQ(cam->distance, c.distance) << c.axis << " " << c.value;
    }
}

TEST_F(KillCamAlone, SpectatorModeSwitchesTheFreeCameraAndShiftWinsOverControl) {
    game::vg_SpectatorCamera* spectator = m.On(0, [&](MatchScene& s) {
        engine::GameObject* go = m.net().world(0).CreateGameObject("SpectatorCamera", s.match->transform());
        auto* view = go->AddComponent<engine::Camera>();
        // View and controller both start disabled, so finding them on afterwards shows that
        // SpectatorMode did it.
        view->setEnabled(false);
        auto* c = go->AddComponent<game::vg_SpectatorCamera>();
        c->setEnabled(false);
        return c;
    });
    m.On(0, [&](MatchScene& s) {
        s.ui->SpectatorMode(true);
        return 0;
    });
    EXPECT_TRUE(m.scene(0).menu->SpectatorMode);
    EXPECT_TRUE(spectator->isActiveAndEnabled());
    // Being enabled is not enough: the world must also choose this camera over the others.
    EXPECT_EQ(m.On(0, [&](MatchScene&) { return engine::SelectCamera(m.net().world(0)); }),
              spectator->GetComponent<engine::Camera>());

    struct Case {
        std::vector<engine::KeyCode> held;
        float speed;
    };
    const Case cases[] = {{{}, 10},
                          {{engine::KeyCode::LeftShift}, 30},
                          {{engine::KeyCode::RightControl}, 2.5f},
                          {{engine::KeyCode::LeftShift, engine::KeyCode::LeftControl}, 30}};
    // The return type is spelled out because a lambda would otherwise deduce a value and not a
    // reference to the world's input.
    auto input = [&]() -> engine::Input& { return engine::Input::Of(m.net().world(0)); };
    for (const Case& c : cases) {
        for (auto k : c.held) input().PressKey(k);
        input().SetAxisOverride("Vertical", 1);
        m.Step(1.0f / 30);  // the keys land
        engine::Vector3 before = spectator->transform()->position();
        m.Step(1.0f / 30);
        // One step lasts 1/30 s, so the distance times 30 is the speed in metres per second; at
        // speed 10 the camera moves a third of a metre.
        float moved = engine::Vector3::Distance(before, spectator->transform()->position()) * 30;
        // The keys are released and one more step is run, so that nothing held here carries over
        // into the next case.
        for (auto k : c.held) input().ReleaseKey(k);
        input().ClearAxisOverride("Vertical");
        m.Step(1.0f / 30);
        EXPECT_NEAR(moved, c.speed, 0.05f) << c.held.size();
    }

    m.On(0, [&](MatchScene& s) {
        s.ui->SpectatorMode(false);
        return 0;
    });
    EXPECT_FALSE(m.scene(0).menu->SpectatorMode);
    EXPECT_FALSE(spectator->isActiveAndEnabled());
    EXPECT_FALSE(spectator->GetComponent<engine::Camera>()->isActiveAndEnabled());
}

}  // namespace
}  // namespace orva
