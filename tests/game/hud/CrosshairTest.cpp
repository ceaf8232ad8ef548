// The combat feedback widgets on one device: the crosshair's size and alpha while firing, aiming and
// crouching, the hit marker's animation, and the damage indicator's turn toward an attacker.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_UpdateManager.h"
#include "game/hud/vg_DamageIndicator.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/hud/vg_UCrosshairInfo.h"

namespace orva::game {
namespace {

using engine::Vector2;
using engine::Vector3;

engine::WorldOptions Quiet() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

engine::ui::RectTransform* Rt(engine::GameObject* go) {
    // The cast is unchecked. It holds for objects made by CreateUiObject, whose transform is a
    // RectTransform; an object from CreateGameObject must not be passed here.
    return static_cast<engine::ui::RectTransform*>(go->transform());
}

// Builds a small crosshair tree by hand: a canvas, a crosshair object with a root that holds one
// style, and a hit marker beside that root. The tests drive the widget through its On... calls and
// read back size and alpha after stepping frames.
class Hud : public ::testing::Test {
  protected:
    static constexpr float kFrame = 0.02f;
    Hud() : world(Quiet()), scope(world) {
        // The manager comes first, so it already exists when the crosshair is activated further
        // down and ticks can reach it.
        world.CreateGameObject("UpdateManager")->AddComponent<vg_UpdateManager>();
        engine::GameObject* canvas = engine::ui::CreateUiObject(world, "HUD");
        canvas->AddComponent<engine::ui::Canvas>();
        engine::GameObject* crossGo = engine::ui::CreateUiObject(world, "Crosshair", canvas->transform());
        // The crosshair stays inactive until its references are set, since activating it earlier
        // would start it with null pointers.
        crossGo->SetActive(false);
        root = engine::ui::CreateUiObject(world, "Root", crossGo->transform());
        Rt(root)->setSizeDelta({50, 50});
        engine::GameObject* style = engine::ui::CreateUiObject(world, "Style", root->transform());
        engine::ui::CreateUiObject(world, "Bar", style->transform())->AddComponent<engine::ui::Image>();
        marker = engine::ui::CreateUiObject(world, "HitMarker", crossGo->transform());
        Rt(marker)->setSizeDelta({16, 16});
        engine::ui::CreateUiObject(world, "Mark", marker->transform())->AddComponent<engine::ui::Image>();
        cross = crossGo->AddComponent<vg_UCrosshair>();
        cross->Crosshairs = {style->AddComponent<vg_UCrosshairInfo>()};
        cross->RootContent = Rt(root);
        cross->HitMarkerRoot = Rt(marker);
        crossGo->SetActive(true);
        // Selects the only style once the widget is active; its resting size is the 50 given to
        // the root above.
        cross->Change(0);
    }
    void Seconds(float s) {
        // Adding 0.5 rounds to the nearest frame count. Without it, a quotient that falls just
        // below 5 through rounding would be cut to 4 frames.
        for (int i = 0; i < static_cast<int>(s / kFrame + 0.5f); ++i) world.Frame(kFrame);
    }
    float Size() const { return Rt(root)->sizeDelta().x; }
    float Alpha() const { return cross->CrossAlpha->alpha; }

    engine::World world;
    engine::World::Scope scope;
    engine::GameObject *root = nullptr, *marker = nullptr;
    vg_UCrosshair* cross = nullptr;
};

TEST_F(Hud, AShotWidensTheCrosshairAtMostOncePerRateAndItEasesBack) {
    cross->OnFire();
    // The pulse is applied inside OnFire itself, with no frame needed: 50 grows to 75 at once.
    EXPECT_FLOAT_EQ(Size(), 75);
    world.Frame(kFrame);
    float eased = Size();
    EXPECT_LT(eased, 75);
    // Each frame closes a tenth of the remaining distance, 0.02 * 5, so the first one gives 75 -
    // 2.5 = 72.5. The size approaches 50 without a fixed end, which is why the last check has a
    // tolerance.
    EXPECT_NEAR(eased, 75 + (50 - 75) * kFrame * 5, 0.01f);  // rate 5 per second of unscaled time
    cross->OnFire();                                         // within 0.1 s: no second pulse
    EXPECT_FLOAT_EQ(Size(), eased);
    // Together with the frame already run, 0.12 s have passed since the first shot, which is
    // beyond the limit of 0.1 s.
    Seconds(0.1f);
    cross->OnFire();
    EXPECT_FLOAT_EQ(Size(), 75);
    Seconds(3);
    EXPECT_NEAR(Size(), 50, 0.1f);
}

// Target size and alpha by state: aiming narrows to 35 and fades out, crouching takes 8 off either target.
TEST_F(Hud, AimingAndCrouchingSetTheRestingSizeAndAlpha) {
    struct Case {
        bool aim, crouch;
        float size, alpha;
    };
    for (Case c : {Case{false, false, 50, 1}, Case{true, false, 35, 0}, Case{false, true, 42, 1},
                   Case{true, true, 27, 0}}) {
        cross->OnAim(c.aim);
        cross->OnCrouch(c.crouch);
        // The cases share one crosshair and each starts from the state the last one left, so size
        // and alpha need time to settle before they are read.
        Seconds(3);
        EXPECT_NEAR(Size(), c.size, 0.1f) << c.aim << c.crouch;
        EXPECT_NEAR(Alpha(), c.alpha, 0.01f) << c.aim << c.crouch;
    }
    cross->OnFire();
    // Aiming is still on from the last case, yet the result is 67: crouching lowers the pulse,
    // aiming does not.
    EXPECT_FLOAT_EQ(Size(), 75 - 8);           // a pulse while crouched
    vg_EventHandler::PlayerLocalDeathEvent();  // the next life starts at rest
    EXPECT_FALSE(cross->isAim);
    EXPECT_FALSE(cross->isCrouch);
}

TEST_F(Hud, AStaticStyleNeverScales) {
    cross->Crosshairs[0]->isStatic = true;
    // The style is selected again after its flag has changed, so the widget takes it up as a
    // static one.
    cross->Change(0);
    EXPECT_FLOAT_EQ(Size(), 50);
    cross->OnFire();
    cross->OnAim(true);
    Seconds(1);
    EXPECT_FLOAT_EQ(Size(), 50);
    // An index past the list is ignored, so the current style remains valid.
    cross->Change(5);  // past the list: unchanged
    EXPECT_EQ(cross->currentCross, 0);
}

TEST_F(Hud, AHitShowsTheMarkerWhichGrowsAndFadesAndANewHitRestartsIt) {
    // The fixture puts no CanvasGroup on the marker, so finding one shows that the crosshair
    // supplies it. Its alpha of 0 hides the marker until the first hit.
    auto* alpha = marker->GetComponent<engine::ui::CanvasGroup>();
    ASSERT_TRUE(alpha);
    EXPECT_FLOAT_EQ(alpha->alpha, 0);
    cross->OnHit();
    world.Frame(kFrame);
    EXPECT_GT(alpha->alpha, 0.9f);
    Seconds(0.5f);
    float half = alpha->alpha;
    EXPECT_LT(half, 0.9f);
    EXPECT_GT(Rt(marker)->sizeDelta().x, 16);
    // The size goes back to 16 within the call, while the alpha is read only after the next frame.
    cross->OnHit();  // restarts from the default size
    EXPECT_FLOAT_EQ(Rt(marker)->sizeDelta().x, 16);
    world.Frame(kFrame);
    EXPECT_GT(alpha->alpha, half);
    // This outlasts the animation, which ends with the marker faded out and grown from 16 to 25.
    Seconds(1.2f);
    EXPECT_NEAR(alpha->alpha, 0, 0.05f);
    EXPECT_NEAR(Rt(marker)->sizeDelta().x, 25, 0.5f);
}

// Attacker positions around a player at the origin looking along +z, against the indicator's turn.
TEST(DamageIndicatorTurn, PointsTowardTheAttacker) {
    struct Case {
        Vector3 attacker;
        float offset;
    };
    // The size of the turn is 90 * (1 - dot), with dot taken between the view direction and the
    // flat direction to the attacker; the sign gives the side. Ahead is 0, a right angle 90,
    // behind 180. It is not the true angle: at 45 degrees to the right it is 90 * (1 - 0.707),
    // about 26.4. The height of 3 in that case changes nothing.
    const Case cases[] = {{{0, 0, 10}, 0},
                          {{10, 0, 0}, 90},
                          {{-10, 0, 0}, -90},
                          {{0, 0, -10}, -180},
                          {{10, 3, 10}, 90 * (1 - 0.70710678f)},
                          {{-10, 0, -10}, -90 * (1 + 0.70710678f)}};
    for (const Case& c : cases)
        EXPECT_NEAR(vg_DamageIndicator::OffsetFor({0, 0, 1}, c.attacker, {0, 0, 0}), c.offset, 0.01f)
            << c.attacker.x << "," << c.attacker.z;
}

TEST_F(Hud, AHitTakenTurnsAndShowsTheIndicatorForThreeSeconds) {
    engine::GameObject* player = world.CreateGameObject("Player");
    // The player stays inactive until the indicator's two references are set, as with the
    // crosshair in the fixture.
    player->SetActive(false);
    engine::GameObject* pivot = engine::ui::CreateUiObject(world, "Pivot");
    auto* image = engine::ui::CreateUiObject(world, "Arrow", pivot->transform())
                      ->AddComponent<engine::ui::CanvasGroup>();
    auto* indicator = player->AddComponent<vg_DamageIndicator>();
    indicator->IndicatorPivot = pivot->transform();
    indicator->IndicatorImage = image;
    player->SetActive(true);
    indicator->AttackFrom({10, 0, 0});
    world.Frame(kFrame);
    // Euler angles are read back in the range 0 to 360, so -90 appears as 270. The turn is
    // negative because a positive z rotation goes counterclockwise on screen, while the attacker
    // is on the right.
    EXPECT_NEAR(pivot->transform()->localEulerAngles().z, 270, 0.5f);  // -90, to the right
    // The alpha doubles as the countdown: it starts at 3 and loses 1 per second, so after one
    // frame it is about 2.98.
    EXPECT_GT(image->alpha, 2.9f);
    indicator->AttackFrom({0, 0, 0});  // no position: unchanged
    EXPECT_EQ(indicator->attackDirection, (Vector3{10, 0, 0}));
    Seconds(3.1f);
    EXPECT_LE(indicator->alpha, 0);
}

}  // namespace
}  // namespace orva::game
