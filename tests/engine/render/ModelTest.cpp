// The generated glTF models load into skinned meshes with the clips the game plays, poses move the
// skeleton, held models follow their joint, and broken files are refused without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Model.h"
#include "engine/render/ModelRenderer.h"
#include "tests/support/TempDir.h"

namespace orva::engine {
namespace {

// The macro must expand to a string literal, because it is joined to the folder name at compile
// time.
const std::filesystem::path kContent = ORVA_SOURCE_DIR "/content";

// Starts from an inverted box so that the first vertex replaces both corners. Heights 0 and 1.9,
// for instance, give min.y 0 and max.y 1.9. An empty list returns the inverted box, with min above
// max.
Bounds BoundsOf(const std::vector<RenderVertex>& v) {
    Bounds b{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (const RenderVertex& p : v) {
        b.min = {std::min(b.min.x, p.position.x), std::min(b.min.y, p.position.y),
                 std::min(b.min.z, p.position.z)};
        b.max = {std::max(b.max.x, p.position.x), std::max(b.max.y, p.position.y),
                 std::max(b.max.z, p.position.z)};
    }
    return b;
}

// Gathers the vertices of all primitives in one list. The default matrix leaves them in model
// space, so heights measured on the result are relative to the model's own origin.
std::vector<RenderVertex> Skinned(const Model& m, const std::vector<Matrix4>& pose) {
    std::vector<RenderVertex> out;
    for (size_t p = 0; p < m.primitives.size(); ++p) m.Append(pose, Matrix4{}, Color::white(), int(p), out);
    return out;
}

TEST(Model, TheSoldierIsASkinnedHumanoidWithEveryClipTheAnimatorNames) {
    const Model* m = FindModel(kContent, "Soldier");
    ASSERT_NE(m, nullptr);
    for (const char* joint : {"hips", "head", "hand_r", "hand_l", "foot_l", "foot_r"})
        EXPECT_GE(m->FindNode(joint), 0) << joint;
    // The clips are asked for with a capital here and in lower case further down, so the lookup
    // has to accept both spellings.
    for (const char* clip : {"Idle", "Walk", "Run", "Crouch", "Jump", "Fire", "Reload", "Death"})
        EXPECT_NE(m->FindClip(clip), nullptr) << clip;
    const Bounds rest = BoundsOf(Skinned(*m, m->RestPose()));
    EXPECT_NEAR(rest.min.y, 0, 0.05);  // feet on the ground
    EXPECT_NEAR(rest.max.y, 1.9, 0.15);
    // The engine is left-handed with +x to the right: the right hand is on the +x side.
    const Vector3 hand = m->RestPose()[size_t(m->FindNode("hand_r"))].MultiplyPoint({});
    EXPECT_GT(hand.x, 0.1f);

    // Takes the pose at time 5 as the end of the clip. The highest vertex must then be under 0.8,
    // where the resting body reaches about 1.9.
    const Bounds dead = BoundsOf(Skinned(*m, m->Pose(*m->FindClip("death"), 5, false)));
    EXPECT_LT(dead.max.y, 0.8f) << "the death clip ends lying down";
    const Bounds crouched = BoundsOf(Skinned(*m, m->Pose(*m->FindClip("crouch"), 0.5f, true)));
    EXPECT_LT(crouched.max.y, rest.max.y - 0.2f);
    // Samples the walk at two moments half a second apart, when the left foot should be at
    // different ends of its swing. The absolute difference is compared, so it does not matter
    // which sample has the foot in front.
    const auto a = m->Pose(*m->FindClip("walk"), 0.25f, true), b = m->Pose(*m->FindClip("walk"), 0.75f, true);
    const size_t foot = size_t(m->FindNode("foot_l"));
    EXPECT_GT(std::fabs(a[foot].MultiplyPoint({}).z - b[foot].MultiplyPoint({}).z), 0.2f)
        << "walking swings the legs";
}

TEST(Model, EveryWeaponAndPropModelLoads) {
    for (const char* name :
         {"Gun_AR-7", "Gun_P9", "Gun_FragGrenade", "Gun_Knife", "Gun_K12", "Gun_SR-3", "Gun_MXBurst",
          "Gun_Hornet", "Gun_Molotov", "Arms", "Kit_Health", "Kit_Ammo", "Pickup_Ammo", "Projectile_Grenade",
          "Projectile_Molotov", "Projectile_Bullet"}) {
        const Model* m = FindModel(kContent, name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FALSE(m->primitives.empty()) << name;
        EXPECT_EQ(m->materials[0].texture, "models/Atlas.png") << name;
    }
    // FindNode returns a negative number for a missing node, so zero or more means that the joint
    // exists.
    EXPECT_GE(FindModel(kContent, "Arms")->FindNode("grip"), 0);
}

// The flag stands on its foot, and only its cloth takes the side's colour: the pole stays as drawn.
TEST(Model, TheFlagsClothTakesTheTeamColourAndItsPoleDoesNot) {
    const Model* m = FindModel(kContent, "Flag");
    ASSERT_NE(m, nullptr);
    std::vector<RenderVertex> v;
    // The tint is pure red, so every vertex that takes it ends with green and blue at zero, and an
    // untinted vertex of another colour stays recognisable.
    for (size_t p = 0; p < m->primitives.size(); ++p)
        m->Append(m->RestPose(), Matrix4{}, Color(1, 0, 0, 1), int(p), v);
    const Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.min.y, 0, 0.01);
    EXPECT_GT(b.max.y, 2.2f);
    size_t cloth = 0, pole = 0;
    for (const RenderVertex& p : v) {
        const bool red = p.color.g == 0 && p.color.b == 0 && p.color.r > 0;
        // Sorts vertices by their distance from the pole's axis. Beyond 0.1 they are cloth; within
        // 0.04 and below 1.8 they are pole. A vertex at x 0.07, or on the axis at height 2, is
        // counted as neither, which keeps the area where the two meet out of the result.
        if (std::fabs(p.position.x) > 0.1f)
            cloth += red ? 1 : 0;
        else if (std::fabs(p.position.x) < 0.04f && p.position.y < 1.8f)
            pole += red ? 1 : 0;
    }
    EXPECT_GE(cloth, 24u) << "the cloth is not tinted";
    EXPECT_EQ(pole, 0u) << "the pole took the team colour";
}

TEST(Model, BrokenOrForeignFilesAreRefused) {
    const orva::test::TempDir dir("orva-model-test");
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before the loader opens it.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    std::string error;
    EXPECT_EQ(LoadGltfModel(write("junk.gltf", "{not json"), &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(LoadGltfModel(dir / "missing.gltf", &error), nullptr);
    // Two triangles' worth of positions with an index past the end.
    const std::string outOfRange =
        R"({"asset":{"version":"2.0"},"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
        "buffers":[{"byteLength":48,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAEAAAAJAAAA"}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                     {"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}]})";
    // The layout itself is consistent: 36 bytes hold three positions of three 4-byte floats, 12
    // bytes hold three 32-bit indices, and together they fill the declared 48. With three
    // positions only indices 0 to 2 are valid, so the refusal has to come from checking the index
    // values.
    EXPECT_EQ(LoadGltfModel(write("range.gltf", outOfRange), &error), nullptr);
    // Checking the text shows that the file was refused for its index and not for some other
    // reason, such as failing to parse.
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    // Names that would reach outside the models folder are refused before any file is opened.
    EXPECT_EQ(FindModel(kContent, "../scenes/Harbor"), nullptr);
    EXPECT_EQ(FindModel(kContent, "NoSuchModel"), nullptr);
}

TEST(ModelRenderer, PicksTheGaitFromItsSpeedAndCarriesAGunInTheHand) {
    World world(WorldOptions{"model", 1, 0.02f, false});
    World::Scope scope(world);
    Assets::Of(world).SetContentRoot(kContent);
    GameObject* body = world.CreateGameObject("Body");
    auto* soldier = body->AddComponent<ModelRenderer>();
    soldier->model = "Soldier";
    GameObject* hold = world.CreateGameObject("WeaponHold");
    hold->transform()->SetParent(body->transform(), false);
    auto* gun = hold->AddComponent<ModelRenderer>();
    gun->model = "Gun_AR-7";
    // Names a joint of the soldier, which is on the parent object. The gun's placement then
    // follows that joint and not just the transform of WeaponHold.
    gun->attachTo = "hand_r";

    world.Frame(0.02f);
    // The clip name is read after Posed in these tests, since the renderer settles its pose and
    // clip there once the frame has moved the world on.
    soldier->Posed();
    EXPECT_EQ(soldier->playing(), "idle") << "standing still";
    const Vector3 before = gun->Placement().MultiplyPoint({});
    const Model* m = soldier->Resolve();
    const Vector3 hand = m->RestPose()[size_t(m->FindNode("hand_r"))].MultiplyPoint({});
    EXPECT_GT(before.y, 0.8f) << "held up in the aiming pose, not at the rest pose's " << hand.y;

    // Moving the body fast enough makes it run; the gun goes along.
    for (int i = 0; i < 20; ++i) {
        // Each frame moves the body 0.12 in 0.02 seconds, a speed of 6 units per second. No
        // animator is involved: the renderer has to work out the gait from the change in position.
        body->transform()->setPosition({0, 0, 0.12f * float(i + 1)});
        world.Frame(0.02f);
        soldier->Posed();
    }
    EXPECT_EQ(soldier->playing(), "run");
    // After 20 steps the body is at z 2.4. Asking for 2 leaves room for the hand being held
    // differently in the run than in the idle pose.
    EXPECT_GT(gun->Placement().MultiplyPoint({}).z, before.z + 2);
}

}  // namespace
}  // namespace orva::engine

namespace orva::engine {
namespace {

TEST(ModelRenderer, TheSoldierControllersStatesPickTheClips) {
    World world(WorldOptions{"animated", 1, 0.02f, false});
    World::Scope scope(world);
    Assets::Of(world).SetContentRoot(kContent);
    GameObject* body = world.CreateGameObject("RemoteBody");
    auto* animator = body->AddComponent<Animator>();
    // The cast is unchecked and relies on the asset having been requested as an
    // AnimatorController. A null result stays null through it and is caught by the assertion.
    auto* controller = static_cast<AnimatorController*>(
        Assets::Of(world).LoadAsset("SoldierAnimator", reflect::TypeOf<AnimatorController>()));
    ASSERT_NE(controller, nullptr);
    animator->SetController(controller);
    GameObject* model = world.CreateGameObject("BodyModel");
    // The model sits on a child of the object with the animator, so the renderer must find the
    // animator further up the hierarchy.
    model->transform()->SetParent(body->transform(), false);
    auto* soldier = model->AddComponent<ModelRenderer>();
    soldier->model = "Soldier";
    // Runs the given number of frames, posing after each, and reports the clip. Twenty frames are
    // 0.4 seconds, which gives the controller time to finish a change of state.
    auto playingAfter = [&](int frames) {
        for (int i = 0; i < frames; ++i) world.Frame(0.02f), soldier->Posed();
        return soldier->playing();
    };
    EXPECT_EQ(playingAfter(2), "idle");
    animator->SetFloat("Speed", 2);
    EXPECT_EQ(playingAfter(20), "walk");
    animator->SetFloat("Speed", 7);
    EXPECT_EQ(playingAfter(20), "run");
    // Starts a state on layer 1 while Speed stays at 7 on the base layer. That is why the clip
    // returns to run, without any new parameter, once the shot has ended 30 frames or 0.6 seconds
    // later.
    animator->Play("RifleFire", 1);
    EXPECT_EQ(playingAfter(1), "fire") << "the upper body's state wins while it plays";
    EXPECT_EQ(playingAfter(30), "run") << "and hands back when it ends";
    animator->SetInteger("UpperState", 2);
    EXPECT_EQ(playingAfter(10), "reload");
    // The reload has to be released first, or the upper body's state would still win over the
    // jump. Speed is still 7, so leaving the ground must also take precedence over running.
    animator->SetInteger("UpperState", 0);
    animator->SetBool("isGround", false);
    EXPECT_EQ(playingAfter(20), "jump");
}

}  // namespace
}  // namespace orva::engine

namespace orva::engine {
namespace {

// The animator's look point turns the drawn head, never further than a neck turns; a hand goal bends the
// arm so the hand is there, or reaches toward it when it is too far; a goal moves nothing but its limb.
TEST(ModelRenderer, TheAnimatorsLookAndHandGoalsPoseTheHeadAndTheArms) {
    World world(WorldOptions{"goals", 1, 0.02f, false});
    World::Scope scope(world);
    Assets::Of(world).SetContentRoot(kContent);
    GameObject* body = world.CreateGameObject("RemoteBody");
    // The body is moved and turned away from the origin on purpose: a goal handled in model space
    // instead of world space would then miss by a wide margin.
    body->transform()->SetPositionAndRotation({3, 0, -2}, Quaternion::Euler(0, 90, 0));
    auto* animator = body->AddComponent<Animator>();
    GameObject* model = world.CreateGameObject("BodyModel");
    model->transform()->SetParent(body->transform(), false);
    auto* soldier = model->AddComponent<ModelRenderer>();
    soldier->model = "Soldier";
    const Model* m = soldier->Resolve();
    ASSERT_NE(m, nullptr);
    // A missing joint gives a negative number, which the cast turns into a huge index, so these
    // names must exist in the soldier model.
    const size_t head = size_t(m->FindNode("head")), handL = size_t(m->FindNode("hand_l")),
                 handR = size_t(m->FindNode("hand_r")), shoulderL = size_t(m->FindNode("arm_l"));
    // Goals take effect in the next frame, so they are set before this is called. The pose is
    // returned by value, which lets an earlier one such as still serve as a fixed reference.
    auto pose = [&] {
        world.Frame(0.02f);
        return soldier->Posed();
    };
    auto world_ = [&](const Matrix4& node) { return soldier->Placement().MultiplyPoint(node.MultiplyPoint({})); };
    // Transforms the head joint and a point one unit ahead of it, then normalises the difference,
    // so the body's position drops out and only the direction is left.
    auto facing = [&](const std::vector<Matrix4>& p) {  // the head's forward, in the world
        return (soldier->Placement().MultiplyPoint(p[head].MultiplyPoint({0, 0, 1})) - world_(p[head])).normalized();
    };
    const std::vector<Matrix4> still = pose();
    const Vector3 eye = world_(still[head]);

    // maxOffDegrees limits the angle left between the face and the target, and minTurnDegrees is
    // the least turn away from the resting direction.
    struct Look {
        Vector3 at;  // from the eye, in the world
        float weight, maxOffDegrees, minTurnDegrees;
    };
    // 60 degrees aside: straight at it; behind: turned as far as a neck goes, not more; half weight: half way.
    // (The idle clip breathes: what the goals leave alone moves by millimetres from frame to frame.)
    const Vector3 side = Quaternion::AngleAxis(60, Vector3::up()) * body->transform()->forward() * 4,
                  behind = body->transform()->forward() * -4;
    // The side target is 60 degrees away, so full weight leaves almost nothing and half weight
    // turns 30 and leaves 30. The one behind is 180 away: a turn between 68 and 71 leaves about
    // 110, just inside the 112 allowed.
    for (const Look& l : {Look{side, 1, 2, 55}, Look{behind, 1, 112, 68}, Look{side, 0.5f, 35, 25}}) {
        animator->SetLookAtPosition(eye + l.at);
        animator->SetLookAtWeight(l.weight);
        const std::vector<Matrix4> p = pose();
        EXPECT_LT(Vector3::Angle(facing(p), l.at), l.maxOffDegrees) << "weight " << l.weight;
        EXPECT_GT(Vector3::Angle(facing(p), facing(still)), l.minTurnDegrees) << "weight " << l.weight;
        EXPECT_LT(Vector3::Angle(facing(p), facing(still)), 71) << "further than a neck turns";
        EXPECT_LT((world_(p[handR]) - world_(still[handR])).magnitude(), 0.005f) << "the look moved a hand";
    }
    // The look position from the last round is still set, so this shows that weight 0 alone is
    // enough to release the head.
    animator->SetLookAtWeight(0);
    EXPECT_LT(Vector3::Angle(facing(pose()), facing(still)), 0.5f) << "no look, no turn";

    // The left hand to a point in reach in front of the chest, then to one far out of reach.
    const Vector3 shoulder = world_(still[shoulderL]);
    // The point is 0.35 ahead of the shoulder and 0.1 below it, about 0.36 away, so the arm has to
    // bend to put the hand there.
    const Vector3 grip = shoulder + body->transform()->forward() * 0.35f + Vector3{0, -0.1f, 0};
    animator->SetIKPosition(AvatarIKGoal::LeftHand, grip);
    animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
    std::vector<Matrix4> p = pose();
    EXPECT_LT((world_(p[handL]) - grip).magnitude(), 0.01f);
    EXPECT_LT((world_(p[handR]) - world_(still[handR])).magnitude(), 0.005f) << "the other hand moved";
    EXPECT_LT(Vector3::Angle(facing(p), facing(still)), 0.5f) << "the head moved";
    const Vector3 far = shoulder + body->transform()->forward() * 5;
    // Only the position changes; the weight of 1 set for the first goal still applies.
    animator->SetIKPosition(AvatarIKGoal::LeftHand, far);
    p = pose();
    EXPECT_LT(Vector3::Angle(world_(p[handL]) - shoulder, far - shoulder), 3) << "reaches toward it";
    // The goal is 5 units away, so the hand has to stop short of it along the same line, less than
    // 1 from the shoulder.
    EXPECT_LT((world_(p[handL]) - shoulder).magnitude(), 1.0f) << "the arm does not stretch";
}

}  // namespace
}  // namespace orva::engine
