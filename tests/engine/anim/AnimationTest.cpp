// Animator state machines (triggers, exit times, cross-fades, layers, events) and legacy clips.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/LegacyAnimation.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {
namespace {

// Records the calls animation events make by name.
class EventProbe : public Component {
  public:
    // Calls in the order they arrive, with the argument written into the text, so one comparison
    // checks the method, its argument and the number of calls.
    std::vector<std::string> calls;
    void Throw() { calls.push_back("Throw"); }
    void Sound(int i) { calls.push_back("Sound " + std::to_string(i)); }
    void OnAnimatorIK(int layer) { calls.push_back("IK " + std::to_string(layer)); }
    // Every fixture calls this, so the function-local static makes the registration run once per
    // process however many tests ask for it. A method that an event or the IK pass calls by name
    // has to be listed here.
    static void Register() {
        static const bool once = [] {
            reflect::Register<EventProbe>("EventProbe")
                .base<Component>()
                .method("Throw", &EventProbe::Throw)
                .method("Sound", &EventProbe::Sound)
                .method("OnAnimatorIK", &EventProbe::OnAnimatorIK);
            return true;
        }();
        (void)once;
    }
};

// The controller as content writes it.
const char* kGunController = R"({
  "parameters": [
    {"name": "Fire", "type": "Trigger"},
    {"name": "Speed", "type": "Float"},
    {"name": "Reload", "type": "Int"},
    {"name": "Aim", "type": "Bool"}
  ],
  "layers": [
    {"name": "Base", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "length": 1, "loop": true},
       {"name": "Fire", "length": 0.5, "events": [{"time": 0.5, "function": "Throw"}]},
       {"name": "Walk", "length": 0.8, "loop": true, "tag": "Move"},
       {"name": "Reload", "length": 2},
       {"name": "AimIdle", "length": 1, "loop": true}
     ],
     "transitions": [
       {"from": "Any", "to": "Fire", "conditions": [{"parameter": "Fire", "mode": "If"}], "duration": 0},
       {"from": "Fire", "to": "Idle", "hasExitTime": true, "exitTime": 1, "duration": 0},
       {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}],
        "duration": 0.2},
       {"from": "Idle", "to": "Reload", "conditions": [{"parameter": "Reload", "mode": "Equals", "threshold": 1}],
        "duration": 0},
       {"from": "Idle", "to": "AimIdle", "conditions": [{"parameter": "Aim", "mode": "If"}], "duration": 0}
     ]},
    {"name": "Upper", "weight": 0.5, "ikPass": true,
     "states": [{"name": "Relaxed", "length": 1, "loop": true}]}
  ]
})";

// Gives each test a fresh world with one Gun object, whose Animator runs the controller above and
// whose EventProbe receives its calls.
class AnimatorRun : public ::testing::Test {
  protected:
    // The JSON must parse, read without warnings and validate before the Animator gets it, so a
    // broken controller shows up here and not as an odd state later. The listeners are added after
    // SetController, and the recorded notes are expected to begin with leaving Idle, not with
    // entering it.
    AnimatorRun() {
        EventProbe::Register();
        world.log().AddSink(log);
        net::Value v;
        std::string error;
        EXPECT_TRUE(ParseJson(kGunController, v, error)) << error;
        reflect::ReadContext ctx;
        EXPECT_TRUE(reflect::TypeOf<AnimatorController>().Read(&controller, v, ctx));
        EXPECT_TRUE(ctx.errors.empty() && ctx.warnings.empty());
        EXPECT_TRUE(controller.Validate().empty());
        GameObject* go = world.CreateGameObject("Gun");
        probe = go->AddComponent<EventProbe>();
        animator = go->AddComponent<Animator>();
        animator->SetController(&controller);
        animator->AddStateEnteredListener([this](int l, const std::string& s) {
            if (l == 0) notes.push_back("enter " + s);
        });
        animator->AddStateExitedListener([this](int l, const std::string& s) {
            if (l == 0) notes.push_back("exit " + s);
        });
    }
    // Steps whole frames, rounding a partial one up: Run(0.12f) makes three frames of 0.05. The
    // 1e-4 margin absorbs the rounding error of the repeated sum, so Run(0.25f) makes five frames
    // and not a sixth.
    void Run(float seconds, float dt = 0.05f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) world.Frame(dt);
    }
    // Looks at the current state of layer 0 only. During a cross-fade that is still the state
    // being left; the target is reported as the next state.
    bool In(const char* state) const { return animator->GetCurrentAnimatorStateInfo(0).IsName(state); }

    World world{WorldOptions{"anim", 1, 0.02f, false}};
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    AnimatorController controller;
    Animator* animator = nullptr;
    EventProbe* probe = nullptr;
    // Holds layer 0 only, so state changes in Upper can't mix into the expected sequence.
    std::vector<std::string> notes;
};

TEST_F(AnimatorRun, TriggerFiresItsTransitionOnce) {
    EXPECT_TRUE(In("Idle"));
    animator->SetTrigger("Fire");
    EXPECT_TRUE(animator->GetBool("Fire"));
    // One frame is enough because the transition from Any has a duration of 0.
    Run(0.05f);
    EXPECT_TRUE(In("Fire"));
    EXPECT_FALSE(animator->GetBool("Fire"));  // used up
    Run(0.5f);                                // the fire state ends by exit time
    EXPECT_TRUE(In("Idle"));
    // A further second in looping Idle shows that the used trigger doesn't start Fire again.
    Run(1);
    EXPECT_TRUE(In("Idle"));
    EXPECT_EQ(notes, (std::vector<std::string>{"exit Idle", "enter Fire", "exit Fire", "enter Idle"}));
    // Counts "Throw" alone because the Upper layer's IK pass adds its own entries to the same
    // list.
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Throw"), 1);
}

TEST_F(AnimatorRun, NormalisedTimePassesOneAfterTheLength) {
    animator->SetInteger("Reload", 1);
    Run(0.05f);
    ASSERT_TRUE(In("Reload"));
    // Left at 1, the value would send any later return to Idle straight to Reload again.
    animator->SetInteger("Reload", 0);
    // At most 1.9 s of the 2 s state has passed by now, or 0.95 of it, even if the frame that
    // entered it counts.
    Run(1.85f);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_FLOAT_EQ(info.length, 2);
    EXPECT_LT(info.normalizedTime, 1);
    // Now at least 2.05 s have passed, about 1.025 of the length: a state that doesn't loop keeps
    // counting beyond 1 and doesn't stop there.
    Run(0.2f);
    EXPECT_GT(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1);
    EXPECT_TRUE(In("Reload"));  // no way out of it but Play or a trigger
    // Speed scales time.
    animator->Play("Reload");
    animator->speed = 2;
    // At speed 2 these 1.05 s advance the state by 2.1 s, which is 1.05 of its length; from the
    // start at speed 1 they would reach only 0.525.
    Run(1.05f);
    EXPECT_GT(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1);
}

TEST_F(AnimatorRun, CrossFadeReachesTheTargetState) {
    EXPECT_TRUE(animator->CrossFadeInFixedTime("Reload", 0.2f));
    // The fade is visible at once, before any frame runs, with Idle still current and Reload next.
    EXPECT_TRUE(animator->IsInTransition(0));
    EXPECT_TRUE(In("Idle"));
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Reload"));
    // Five frames, one more than the 0.2 s fade needs.
    Run(0.25f);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(In("Reload"));
    // The target's clock starts with the fade, not at its end: 0.25 s of 2 s gives 0.125, where
    // counting from the end would give about 0.025.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f / 2, 1e-4);

    // Conditions: a float above its threshold blends into Walk over the transition's duration.
    animator->Play("Idle");
    animator->SetFloat("Speed", 0.5f);
    Run(0.05f);
    EXPECT_TRUE(animator->IsInTransition(0));
    // The frame above starts the blend, and these four cover its 0.2 s.
    Run(0.2f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsTag("Move"));
    // A cross-fade by fraction of the current state's length (Walk: 0.8 s).
    animator->CrossFade("Idle", 0.5f);
    // Half of Walk's 0.8 s makes a 0.4 s fade, so it is still running after 0.35 s and over by
    // 0.45 s.
    Run(0.35f);
    EXPECT_TRUE(animator->IsInTransition(0));
    Run(0.1f);
    EXPECT_TRUE(In("Idle") || In("Walk"));  // Speed still high: Idle goes back toward Walk
}

TEST_F(AnimatorRun, LayersIkAndBadRequests) {
    EXPECT_EQ(animator->layerCount(), 2);
    EXPECT_EQ(animator->GetLayerIndex("Upper"), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f);
    // Weights are clamped to 1 at the top, so 3 is stored as 1.
    animator->SetLayerWeight(1, 3);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1);
    animator->SetIKPosition(AvatarIKGoal::LeftHand, {1, 2, 3});
    animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, 0.7f);
    Run(0.05f);
    EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::LeftHand), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.7f);
    // One frame gives exactly one call, with index 1, because only Upper sets ikPass.
    EXPECT_EQ(probe->calls, std::vector<std::string>{"IK 1"});

    EXPECT_FALSE(animator->Play("Dance"));
    animator->SetFloat("Fire", 1);  // a trigger, not a float
    animator->SetBool("Missing", true);
    // One warning each for the unknown state, the parameter of the wrong type and the missing
    // parameter. The exact count also shows that the fixture's setup logged none.
    EXPECT_EQ(log->Count(LogLevel::Warning), 3u);
    EXPECT_TRUE(In("Idle"));

    // Rebind restores defaults; a bool keeps its transition open while it is set.
    animator->SetBool("Aim", true);
    Run(0.05f);
    EXPECT_TRUE(In("AimIdle"));
    // Takes effect without a frame. Aim has to be cleared as well, or the next frame would leave
    // Idle for AimIdle again.
    animator->Rebind();
    EXPECT_TRUE(In("Idle"));
    EXPECT_FALSE(animator->GetBool("Aim"));
}

TEST(AnimatorContent, ControllerAssetDrivesAPanel) {
    World world{WorldOptions{"anim-content", 1, 0.02f, false}};
    World::Scope scope(world);
    auto log = std::make_shared<CaptureSink>();
    world.log().AddSink(log);
    // Set before Build, which has to find the controller that the "$asset" reference names.
    Assets::Of(world).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
    net::Value desc;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"objects": [{"name": "ChatPanel", "components": [{"type": "Animator",
        "fields": {"controller": {"$asset": "UiTestAnimator"}}}]}]})",
                          desc, error))
        << error;
    auto built = Assets::Of(world).Build(desc, world.CreateScene("S"), "test");
    ASSERT_EQ(built.size(), 1u);
    auto* a = built[0]->GetComponent<Animator>();
    ASSERT_TRUE(a && a->hasController());
    EXPECT_EQ(log->Count(LogLevel::Error), 0u);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Hidden"));
    a->SetBool("show", true);
    for (int i = 0; i < 6; ++i) world.Frame(0.05f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Shown"));
    // Play from the start and wait half the state's length, as a panel change does.
    a->Play("change", 0, 0);
    // Play has already switched state, with no frame in between, so this reads the length of
    // "change": 0.4 s.
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length / 2, 0.2f);
    // Nine frames make 0.45 s, just past that length, so the state has time to end and move on.
    for (int i = 0; i < 9; ++i) world.Frame(0.05f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Hidden"));
}

TEST(AnimatorControllerCheck, ReportsBrokenReferences) {
    AnimatorController c;
    // No transition uses Go, and the count below shows that an unused parameter isn't reported.
    c.parameters.push_back({"Go", AnimatorParameterType::Trigger});
    AnimatorLayer l;
    l.name = "Base";
    l.defaultState = "Nope";
    l.states.push_back({"A", 0});
    // This one transition causes two of the four problems, its target B and its parameter Stop, so
    // checking doesn't end at the first fault.
    l.transitions.push_back({"A", "B", {{"Stop", ConditionMode::If, 0}}});
    c.layers.push_back(l);
    EXPECT_EQ(c.Validate().size(), 4u);  // default state, zero length, unknown target, unknown parameter
}

TEST(LegacyClips, PlayLengthsSpeedsWrapAndEvents) {
    EventProbe::Register();
    World world{WorldOptions{"legacy", 1, 0.02f, false}};
    GameObject* go = world.CreateGameObject("Weapon");
    auto* probe = go->AddComponent<EventProbe>();
    auto* anim = go->AddComponent<LegacyAnimation>();
    // The event sits at 1.5 s of clip time, so playback speed changes when it is reached.
    anim->AddClip({"Reload", 2, WrapMode::Once, {{1.5f, "Sound", 2}}});
    anim->AddClip({"Idle", 1, WrapMode::Loop});
    anim->AddClip({"Draw", 0.5f, WrapMode::ClampForever});
    EXPECT_FLOAT_EQ(anim->GetClipLength("Reload"), 2);
    auto run = [&](float s) {
        for (float t = 0; t < s - 1e-4f; t += 0.05f) world.Frame(0.05f);
    };

    ASSERT_TRUE(anim->Play("Reload"));
    (*anim)["Reload"]->speed = 2;  // lasts one second
    // 0.9 s at double speed is 1.8 s of the clip: past the event at 1.5, short of the end at 2.
    run(0.9f);
    EXPECT_TRUE(anim->IsPlaying("Reload"));
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Sound 2"});
    // Reaches 2.1 s of clip time, where WrapMode::Once stops the clip by itself.
    run(0.15f);
    EXPECT_FALSE(anim->isPlaying());

    anim->Play("Idle");
    run(2.5f);
    EXPECT_TRUE(anim->IsPlaying("Idle"));
    // The looping clip's time wraps: 2.5 s in a 1 s clip leaves 0.5. The tolerance allows for the
    // error of summing fifty frames.
    EXPECT_NEAR((*anim)["Idle"]->time, 0.5f, 1e-3);

    anim->CrossFade("Draw", 0.2f);
    // Both clips count as playing during the fade; Idle drops out once its 0.2 s are over.
    EXPECT_TRUE(anim->IsPlaying("Draw") && anim->IsPlaying("Idle"));
    run(0.25f);
    EXPECT_FALSE(anim->IsPlaying("Idle"));
    run(1);
    EXPECT_TRUE(anim->IsPlaying("Draw"));
    // After 1.25 s the 0.5 s clip is long past its end, but ClampForever keeps it playing and
    // holds its normalised time at exactly 1.
    EXPECT_FLOAT_EQ((*anim)["Draw"]->normalizedTime(), 1);

    EXPECT_FALSE(anim->Play("Nope"));
    // Looking up an unknown clip gives null and doesn't create an entry, so check the result
    // before using it when the name may be missing.
    EXPECT_EQ((*anim)["Nope"], nullptr);
}

}  // namespace
}  // namespace orva::engine
