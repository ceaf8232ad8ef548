// The local player's movement on small maps: speeds and states, crouching under a ceiling, jumps,
// falls, jump platforms, ladders, look settings, footsteps and input suppression.
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/BoxCollider.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_JumpPlatform.h"
#include "game/player/vg_Ladder.h"
#include "net/client/NetworkView.h"
#include "tests/game/player/PlayerFixture.h"

namespace orva::game::testing {
namespace {

using engine::Vector3;

// Adds timed walking to the fixture. Hold releases the stick without stepping another frame, so a
// test can read State right after it and still see the state of the last moving frame.
class Movement : public PlayerFixture {
  protected:
    // Holds the stick for seconds; returns the horizontal distance covered.
    float Hold(vg_FirstPersonController* c, float h, float v, float seconds) {
        Vector3 start = c->transform()->position();
        stick->SetKeyInput(h, v);
        Frame(static_cast<int>(seconds / kFrame));
        stick->SetKeyInput(0, 0);
        Vector3 d = c->transform()->position() - start;
        // Height is dropped so that falling does not count, and the result is the straight line
        // from start to end rather than the path walked.
        return Vector3{d.x, 0, d.z}.magnitude();
    }
};

TEST_F(Movement, WalksAndRunsFasterThanItWalks) {
    Floor();
    auto* c = Player({0, 0, 0});
    ASSERT_TRUE(c->isGrounded());
    float walked = Hold(c, 0, 0.6f, 1);
    EXPECT_EQ(c->State, PlayerState::Walking);
    // The stick is analog below full tilt (0.6 x 1.25), and the default weapon weight of 1 slows it.
    EXPECT_NEAR(walked, (c->WalkSpeed - 1) * 0.75f, 0.3f);
    float ran = Hold(c, 0, 1, 1);
    EXPECT_EQ(c->State, PlayerState::Running);
    EXPECT_NEAR(ran, c->m_RunSpeed - 1, 0.4f);
    EXPECT_GT(c->RunFov, 0);
    EXPECT_GT(c->transform()->position().z, 8);  // forward is the body's +z
    Frame(5);
    EXPECT_EQ(c->State, PlayerState::Idle);
}

// The controls are rebuilt after the player spawned: the keys steer the new stick and the controller
// walks by it.
TEST_F(Movement, FollowsTheStickOfControlsRebuiltAfterItSpawned) {
    Floor();
    world.CreateGameObject("Desktop")->AddComponent<vg_DesktopInput>();
    auto* c = Player({0, 0, 0});
    // The player already exists, so it may hold on to the old stick. BuildStick replaces the
    // fixture's stick, and the checks below separate the two links: the key reaches the new stick,
    // and the controller moves by it.
    engine::DestroyImmediate(stick->gameObject());
    BuildStick();
    input().PressKey(engine::KeyCode::W);
    Frame(50);
    EXPECT_GT(stick->Vertical(), 0.5f);
    EXPECT_GT(c->transform()->position().z, 2);
    EXPECT_EQ(c->State, PlayerState::Walking);
}

TEST_F(Movement, CopyOfAnotherPeersPlayerIsLeftAlone) {
    Floor();
    engine::GameObject* go = world.CreateGameObject("Remote copy");
    // Kept inactive until the capsule and the view are attached, so the controller finds both when
    // it wakes and can tell that the player is not local.
    go->SetActive(false);
    go->transform()->setPosition({0, 1.1f, 0});
    go->AddComponent<engine::CharacterController>();
    go->AddComponent<net::NetworkView>();  // owned by nobody here
    auto* c = go->AddComponent<vg_FirstPersonController>();
    go->SetActive(true);
    EXPECT_FALSE(c->isLocal());
    stick->SetKeyInput(0, 1);
    vg_TouchHelper::OnJump().Invoke();
    Frame(30);
    EXPECT_FALSE(c->m_Jump);
    EXPECT_NEAR(go->transform()->position().z, 0, 1e-4);
    EXPECT_EQ(c->State, PlayerState::Idle);
}

TEST_F(Movement, StateFollowsTheStickDirection) {
    Floor();
    auto* c = Player({0, 0, 0});
    struct Row {
        float h, v;
        PlayerState state;
    };
    // Sideways alone leaves the state Idle, backward counts as walking, and a forward tilt of 0.9
    // is already running. The rows share one player, which works because Hold measures from its
    // own start.
    for (Row r : {Row{0, -0.6f, PlayerState::Walking}, Row{1, 0, PlayerState::Idle},
                  Row{0, 0.9f, PlayerState::Running}, Row{0.3f, 0.5f, PlayerState::Walking}}) {
        SCOPED_TRACE(std::to_string(r.h) + "," + std::to_string(r.v));
        float moved = Hold(c, r.h, r.v, 0.2f);
        EXPECT_EQ(c->State, r.state);
        EXPECT_GT(moved, 0.2f);  // pure sideways still moves, it is only not "walking"
    }
}

TEST_F(Movement, SpeedSubtractsTheWeaponWeightWithinTwoAndTen) {
    Floor();
    auto* c = Player({0, 0, 0});
    struct Row {
        int weight;
        float base, speed;
    };
    // The speed is the base less the weight, held within 2 and 10: 4.5 - 1 = 3.5, 4.5 - 9 = -4.5
    // is raised to 2, 25 is cut to 10, and a weight of -30 gives 34.5, also cut to 10.
    for (Row r : {Row{0, 8, 8}, Row{1, 4.5f, 3.5f}, Row{9, 4.5f, 2}, Row{0, 25, 10}, Row{-30, 4.5f, 10}}) {
        c->WeaponWeight = r.weight;
        c->setSpeed(r.base);
        EXPECT_FLOAT_EQ(c->speed(), r.speed) << r.weight << " " << r.base;
    }
    // Changing weapon takes the weight of that weapon's record.
    vg_GameData* data = vg_GameData::Instance();
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->AllWeapons.size(), 1u);
    vg_EventHandler::ChangeWeaponEvent(1);
    EXPECT_EQ(c->WeaponWeight, data->GetWeapon(1).Weight);
}

TEST_F(Movement, CrouchesUnderALowCeilingAndCannotStandUpBeneathIt) {
    Floor();
    Box("Ceiling", {0, 2.25f, 6}, {6, 1, 4});  // underside at 1.75 m, from z = 4 to z = 8
    auto* c = Player({0, 0, 0});
    // Standing, the ceiling stops the player at its edge.
    Hold(c, 0, 0.6f, 2);
    EXPECT_LT(c->transform()->position().z, 4);
    Hold(c, 0, -0.6f, 0.5f);

    vg_TouchHelper::OnCrouch().Invoke();
    EXPECT_TRUE(c->Crounching);
    EXPECT_EQ(c->State, PlayerState::Crouching);
    // State and the crouch flag switch inside the event call, but the camera root needs frames to
    // sink from 0.7 to 0.2.
    Frame(30);
    EXPECT_NEAR(c->CameraRoot->localPosition().y, 0.2f, 0.05f);
    Hold(c, 0, 0.6f, 2.2f);
    EXPECT_EQ(c->State, PlayerState::Crouching);  // moving keeps the crouch
    float z = c->transform()->position().z;
    // A refusal to stand proves something only beneath the ceiling, so the player has to be at
    // least half a metre inside its edges at 4 and 8; otherwise the test stops here.
    ASSERT_GT(z, 4.5f);
    ASSERT_LT(z, 7.5f);

    vg_TouchHelper::OnCrouch().Invoke();  // no room to stand
    EXPECT_TRUE(c->Crounching);
    vg_TouchHelper::OnJump().Invoke();  // nor to jump
    Frame(20);
    EXPECT_LT(FeetY(c), 0.2f);

    Hold(c, 0, 0.6f, 3);
    ASSERT_GT(c->transform()->position().z, 8.6f);
    vg_TouchHelper::OnCrouch().Invoke();
    EXPECT_FALSE(c->Crounching);
    EXPECT_EQ(c->State, PlayerState::Idle);
    Frame(30);
    EXPECT_NEAR(c->CameraRoot->localPosition().y, 0.7f, 0.05f);
}

TEST_F(Movement, JumpsAndLandsWithOneImpact) {
    Floor();
    auto* c = Player({0, 0, 0});
    int impacts = 0;
    // The listener refers to a local counter, so it has to be removed before the test returns.
    EventToken t = vg_EventHandler::OnSmallImpact().Add([&] { ++impacts; });
    vg_TouchHelper::OnJump().Invoke();
    float top = 0;
    bool sawJumping = false;
    // The peak and the Jumping state exist only in mid-air, so the frames are stepped one at a
    // time and sampled.
    for (int i = 0; i < 100; ++i) {
        Frame();
        top = std::max(top, FeetY(c));
        sawJumping |= c->State == PlayerState::Jumping;
    }
    EXPECT_TRUE(sawJumping);
    // v^2 / 2g with the template's gravity multiplier.
    float expected = c->m_JumpSpeed * c->m_JumpSpeed / (2 * 9.81f * c->m_GravityMultiplier);
    EXPECT_NEAR(top, expected, 0.25f);
    EXPECT_TRUE(c->isGrounded());
    EXPECT_EQ(c->State, PlayerState::Idle);
    EXPECT_EQ(impacts, 1);
    EXPECT_TRUE(fallProbe->falls.empty());
    vg_EventHandler::OnSmallImpact().Remove(t);
}

TEST_F(Movement, HighDropsHurtInProportionAndLowDropsDoNot) {
    Floor();
    Box("High ledge", {0, 3.75f, 2}, {4, 7.5f, 4});  // top at 7.5 m, edge at z = 4
    Box("Low ledge", {10, 1, 2}, {4, 2, 4});         // top at 2 m
    // Dropped onto the low ledge first: the first landing after creation never hurts.
    auto* c = Player({10, 6, 2}, 80);
    EXPECT_TRUE(fallProbe->falls.empty());
    Hold(c, 0, 0.6f, 1.5f);
    Frame(60);
    EXPECT_TRUE(fallProbe->falls.empty());  // 2 m is within the safe distance

    c->transform()->setPosition({0, 8.6f, 2});
    Frame(60);
    // Discards what the drop after the teleport may have recorded, so that only the walk over the
    // edge is counted.
    fallProbe->falls.clear();
    Hold(c, 0, 0.6f, 2);
    Frame(90);
    ASSERT_EQ(fallProbe->falls.size(), 1u);
    // 7.5 m of the 15 m death distance gives 50; the fall is measured from where the capsule
    // leaves the ground, a little below the edge it tips over.
    EXPECT_GT(fallProbe->falls[0], 42);
    EXPECT_LE(fallProbe->falls[0], 50);
}

TEST_F(Movement, JumpPlatformLaunchesWithoutDamageAndTheNextLandingIsJudged) {
    Floor();
    engine::BoxCollider* pad = Box("JumpTrigger", {0, 0.5f, 4}, {2, 1, 2});
    pad->isTrigger = true;
    auto* platform = pad->gameObject()->AddComponent<vg_JumpPlatform>();
    platform->JumpForce = 16;
    platform->JumpSound = "boing";
    auto* c = Player({0, 0, 0});
    stick->SetKeyInput(0, 0.6f);
    float top = 0;
    for (int i = 0; i < 150; ++i) {
        Frame();
        top = std::max(top, FeetY(c));
        // The pad covers z = 3 to 5. The stick stays held in flight so that the player comes down
        // beyond it; touching the pad again could launch another jump.
        if (c->transform()->position().z > 7) stick->SetKeyInput(0, 0);  // clear of the pad
    }
    EXPECT_GT(top, 5);  // far above the safe distance
    EXPECT_EQ(platform->lastPlayed, "boing");
    EXPECT_TRUE(c->isGrounded());
    EXPECT_TRUE(fallProbe->falls.empty());
    EXPECT_FALSE(c->JumpInmune);

    // The position is the body's centre, so the feet start about 6.9 m up. Against the 15 m death
    // distance that gives about 46, hence the bound of 40.
    c->transform()->setPosition({10, 8, 10});
    Frame(90);
    ASSERT_EQ(fallProbe->falls.size(), 1u);
    EXPECT_GT(fallProbe->falls[0], 40);
}

class Ladder : public Movement {
  protected:
    // A ladder at z = 5 climbing to a deck 4 m up behind it (z 5.5 .. 10).
    vg_Ladder* BuildLadder() {
        Box("Deck", {0, 2, 7.75f}, {6, 4, 4.5f});
        engine::GameObject* go = world.CreateGameObject("Ladder");
        // Stays inactive until the colliders and points are assigned. Activation lets the ladder
        // set itself up with them in place, including the renaming of its two colliders that the
        // test checks.
        go->SetActive(false);
        go->transform()->setPosition({0, 2, 5});
        go->transform()->setRotation(engine::Quaternion::Euler(-90, 0, 0));  // forward is up
        auto* ladder = go->AddComponent<vg_Ladder>();
        auto child = [&](const std::string& name, Vector3 world, Vector3 size) {
            engine::GameObject* c = this->world.CreateGameObject(name);
            c->transform()->SetParent(go->transform(), false);
            // Set after parenting and in world space, so the ladder's rotation does not move the
            // child. The boxes are cubes, so inheriting a quarter turn does not change their
            // extent.
            c->transform()->setPosition(world);
            if (size.x > 0) {
                auto* box = c->AddComponent<engine::BoxCollider>();
                box->size = size;
                box->isTrigger = true;
            }
            return c;
        };
        ladder->BottomCollider =
            child("Bottom", {0, 1, 4.2f}, {1.2f, 1.2f, 1.2f})->GetComponent<engine::BoxCollider>();
        ladder->TopCollider =
            child("Top", {0, 4.2f, 4.4f}, {1.2f, 1.2f, 1.2f})->GetComponent<engine::BoxCollider>();
        // The points run from bottom to top; the last one lies over the deck, 1.1 m above its
        // surface at 4, where a standing body's centre belongs.
        ladder->Points = {child("P0", {0, 1.05f, 4.4f}, {})->transform(),
                          child("P1", {0, 2.5f, 4.4f}, {})->transform(),
                          child("P2", {0, 5.1f, 6.5f}, {})->transform()};
        go->SetActive(true);
        return ladder;
    }
};

TEST_F(Ladder, ClimbsToTheTopExitWithOneImpactAndCannotReenterAtOnce) {
    Floor();
    vg_Ladder* ladder = BuildLadder();
    EXPECT_EQ(ladder->TopCollider->name(), "TopTrigger");
    EXPECT_EQ(ladder->BottomCollider->name(), "BottomTrigger");
    auto* c = Player({0, 0, 1});
    int glideImpacts = 0;
    EventToken t = vg_EventHandler::OnSmallImpact().Add([&] {
        // Ordinary landings raise the same event, so impacts are counted only during the glide.
        if (c->MoveToStarted) ++glideImpacts;
    });
    stick->SetKeyInput(0, 1);
    bool climbed = false;
    // At the start the player is not climbing either, so the loop may end early only once a climb
    // was seen and both the climb and the glide are over. The cap of 400 frames ends it if the
    // ladder is never reached.
    for (int i = 0; i < 400 && !(climbed && !c->isClimbing && !c->MoveToStarted); ++i) {
        Frame();
        climbed |= c->isClimbing && c->State == PlayerState::Climbing;
    }
    stick->SetKeyInput(0, 0);
    EXPECT_TRUE(climbed);
    EXPECT_FALSE(c->isClimbing);
    EXPECT_NE(c->State, PlayerState::Climbing);
    EXPECT_GT(FeetY(c), 3.8f);  // on the deck
    EXPECT_GT(c->transform()->position().z, 5.5f);
    EXPECT_EQ(glideImpacts, 1);
    // Leaving the ladder blocks it for a while, so a player still near the top trigger is not
    // taken back at once; 90 frames later it is usable again.
    EXPECT_FALSE(ladder->CanUse());
    EXPECT_FALSE(ladder->HasPending);
    Frame(90);
    EXPECT_TRUE(ladder->CanUse());
    EXPECT_TRUE(fallProbe->falls.empty());
    vg_EventHandler::OnSmallImpact().Remove(t);
}

TEST_F(Ladder, TriggerWithoutALadderParentIsIgnored) {
    Floor();
    // The zone has the name a ladder gives its bottom collider, but no ladder above it. Passing z
    // = 3, the zone's middle, shows that the player entered it.
    engine::BoxCollider* zone = Box("BottomTrigger", {0, 1, 3}, {2, 2, 2});
    zone->isTrigger = true;
    auto* c = Player({0, 0, 0});
    Hold(c, 0, 0.6f, 1.5f);
    EXPECT_FALSE(c->isClimbing);
    EXPECT_GT(c->transform()->position().z, 3);
}

TEST_F(Movement, LookFollowsSensitivityAndInversionPreferences) {
    Floor();
    struct Row {
        bool imh, imv;
        float ySign, xSign;
    };
    // A drag to the right gives a positive yaw; a drag up gives a negative pitch, because positive
    // pitch looks down. Each inversion flips one axis and leaves the other.
    for (Row r : {Row{false, false, 1, -1}, Row{true, false, -1, -1}, Row{false, true, 1, 1}}) {
        SCOPED_TRACE(std::to_string(r.imh) + std::to_string(r.imv));
        Prefs::SetFloat(PropertiesKeys::Sensitivity, 3);
        PropertiesKeys::SetBoolPrefs(PropertiesKeys::InvertMouseHorizontal, r.imh);
        PropertiesKeys::SetBoolPrefs(PropertiesKeys::InvertMouseVertical, r.imv);
        auto* c = Player({0, 0, 0}, 2);
        input().BeginTouch(1, {400, 300});
        Frame();
        input().MoveTouch(1, {410, 305});  // 10 px right, 5 px up
        Frame();
        input().EndTouch(1);
        Frame();
        EXPECT_FLOAT_EQ(c->m_MouseLook.XSensitivity, 3);
        // DeltaAngle turns an angle of 359.4 into -0.6, so it can be compared with a signed value.
        // With frames of 0.02 s, 10 px at sensitivity 3 would give 0.6 degrees.
        float yaw = engine::Mathf::DeltaAngle(0, c->transform()->eulerAngles().y);
        float pitch = engine::Mathf::DeltaAngle(0, c->HeatRoot->localEulerAngles().x);
        EXPECT_NEAR(yaw, r.ySign * 10 * 3 * kFrame, 1e-3);
        EXPECT_NEAR(pitch, r.xSign * 5 * 3 * kFrame, 1e-3);
        // Otherwise this player would stay active at the same spot and could answer the next row's
        // drag too.
        c->gameObject()->SetActive(false);
    }
}

TEST_F(Movement, AimedWeaponUsesTheAimSensitivityAndPitchIsClamped) {
    Floor();
    Prefs::SetFloat(PropertiesKeys::Sensitivity, 3);
    Prefs::SetFloat(PropertiesKeys::SensitivityAim, 1);
    auto* c = Player({0, 0, 0}, 2);
    bool aimed = true;
    c->m_MouseLook.GunAimed = [&]() -> std::optional<bool> { return aimed; };
    Frame();
    EXPECT_FLOAT_EQ(c->m_MouseLook.XSensitivity, 1);
    aimed = false;
    Frame();
    EXPECT_FLOAT_EQ(c->m_MouseLook.XSensitivity, 3);
    Prefs::SetFloat(PropertiesKeys::Sensitivity, 30);
    // A long drag down cannot pitch the head past straight down.
    input().BeginTouch(2, {400, 590});
    Frame();
    for (int i = 0; i < 20; ++i) {
        // Twenty moves of 29 px bring the touch from 590 to 10, 580 px in total. At sensitivity 30
        // and frames of 0.02 s that would be 348 degrees, far beyond the limit.
        input().MoveTouch(2, {400, 590.0f - 29 * (i + 1)});
        Frame();
    }
    float pitch = engine::Mathf::DeltaAngle(0, c->HeatRoot->localEulerAngles().x);
    EXPECT_NEAR(pitch, 90, 0.5f);
}

TEST_F(Movement, ChatOrRoundEndStopsMovementAndButtons) {
    Floor();
    auto* c = Player({0, 0, 0});
    helper->OnChat();
    ASSERT_TRUE(vg_TouchHelper::IsChatOpen());
    float moved = Hold(c, 0, 1, 1);
    EXPECT_LT(moved, 0.05f);
    vg_TouchHelper::OnJump().Invoke();
    vg_TouchHelper::OnCrouch().Invoke();
    Frame(20);
    EXPECT_FALSE(c->Crounching);
    EXPECT_LT(FeetY(c), 0.2f);
    helper->OnChat();
    // OnChat is a toggle. Moving again proves that the open chat was the cause, and with it closed
    // the round end below has to stop the player by itself.
    EXPECT_GT(Hold(c, 0, 0.6f, 0.5f), 1);

    vg_EventHandler::OnRoundEndEvent();
    EXPECT_TRUE(c->Finish);
    EXPECT_LT(Hold(c, 0, 1, 1), 0.05f);
}

TEST_F(Movement, FootstepsFollowTheSurfaceTagAndNeverRepeatAClip) {
    auto* lib = new vg_FootStepsLibrary;  // owned by the test, like a loaded asset
    std::unique_ptr<vg_FootStepsLibrary> owner(lib);
    lib->m_FootstepSounds = {"step0", "step1", "step2"};
    // Two clips are the fewest that can avoid a repeat, so the water set has to alternate.
    lib->WatertepSounds = {"water0", "water1"};
    lib->MetalStepSounds = {"metal0", "metal1", "metal2"};
    struct Row {
        const char* tag;
        const char* prefix;
    };
    float x = -20;
    for (Row r :
         {Row{"Metal", "metal"}, Row{"Water", "water"}, Row{"Concrete", "step"}, Row{"Untagged", "step"}}) {
        SCOPED_TRACE(r.tag);
        // Slabs 4 m wide are set 10 m apart, so the ground under a player carries only its own
        // row's tag.
        Box(std::string("Ground ") + r.tag, {x, -0.5f, 0}, {4, 1, 4}, r.tag);
        auto* c = Player({x, 0, 0});
        c->FootStepLibrary = lib;
        std::string last;
        for (int i = 0; i < 6; ++i) {
            c->PlayFootStepAudio(true);
            EXPECT_EQ(c->lastPlayedClip.rfind(r.prefix, 0), 0u) << c->lastPlayedClip;
            EXPECT_NE(c->lastPlayedClip, last);
            last = c->lastPlayedClip;
        }
        c->gameObject()->SetActive(false);
        x += 10;
    }
}

}  // namespace
}  // namespace orva::game::testing
