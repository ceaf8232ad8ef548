/*
 * Loads scenes, templates and data assets from JSON test content and checks the live objects that
 * result. The component and asset types declared here are registered with reflection, and the
 * content fills their fields by the registered names. Each test has its own World, whose content
 * root is set before anything loads, and a capture sink that holds the errors logged on the way.
 * Target reports its Awake calls through a static pointer to a list in the fixture, so that
 * pointer is set before a load and cleared after the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/assets/AsyncOperation.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Color.h"
#include "engine/core/DataAsset.h"

namespace orva::engine {
namespace {

using ::testing::HasSubstr;

// Records what it saw at Awake, to show fields are filled before any lifecycle call.
class Target : public Component {
  public:
    int Hits = 0;
    Color Tint = Color::white();
    // The loader creates the components, so a test cannot hand them a list; null means nothing is
    // recorded.
    static inline std::vector<std::string>* awakes = nullptr;
    void Awake() override {
        if (awakes) awakes->push_back(gameObject()->name() + ":" + std::to_string(Hits));
    }
};

// A transform subtype with a field of its own, as a UI rect transform would be.
class PanelTransform : public Transform {
  public:
    float Width = 0;
};

struct TestData;

// Holds one reference of each sort the loader must resolve: a template, a component, a component
// reached through its object, an object in its own hierarchy, and a data asset.
class Spawner : public Component {
  public:
    float Speed = 1;
    Handle<GameObject> Prefab;
    Handle<Target> Link;
    Handle<Target> LinkByObject;
    Handle<GameObject> Self;
    TestData* data = nullptr;
    Handle<DataAsset> Data;
};

struct TeamInfo {
    std::string Name;
    // Qualified because a member named Color would change what the bare type name means inside
    // this struct.
    engine::Color Color;
};

struct TestData : DataAsset {
    std::string Title;
    std::vector<TeamInfo> Teams;
    Handle<GameObject> Prefab;
    // The default differs from the 30 in the content, so a field that was never filled would show.
    int Limit = 10;
    int loadedCalls = 0;
    void OnLoaded() override { ++loadedCalls; }
};

// The strings are the names that content files use, so renaming one breaks the files that mention
// it. loadedCalls is left out: only OnLoaded changes it.
ORVA_REGISTER {
    reflect::Register<Target>("Target")
        .base<Component>()
        .field("Hits", &Target::Hits)
        .field("Tint", &Target::Tint);
    reflect::Register<Spawner>("Spawner")
        .base<Component>()
        .field("Speed", &Spawner::Speed)
        .field("Prefab", &Spawner::Prefab)
        .field("Link", &Spawner::Link)
        .field("LinkByObject", &Spawner::LinkByObject)
        .field("Self", &Spawner::Self)
        .field("Data", &Spawner::Data);
    reflect::Register<PanelTransform>("PanelTransform")
        .base<Transform>()
        .field("Width", &PanelTransform::Width);
    reflect::Register<TeamInfo>("TeamInfo").field("Name", &TeamInfo::Name).field("Color", &TeamInfo::Color);
    reflect::Register<TestData>("TestData")
        .base<DataAsset>()
        .field("Title", &TestData::Title)
        .field("Teams", &TestData::Teams)
        .field("Prefab", &TestData::Prefab)
        .field("Limit", &TestData::Limit);
}

// awakes is declared before w and so outlives it, as members are destroyed in reverse order.
struct SceneTest : ::testing::Test {
    std::vector<std::string> awakes;
    std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
    World w{[] {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }()};
    void SetUp() override {
        Target::awakes = &awakes;
        w.log().AddSink(capture);
        // Built from the source directory, so the tests do not depend on where they are started.
        Assets::Of(w).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/tests/engine/assets/content");
    }
    // The static pointer outlives the fixture and would otherwise dangle into the next test.
    void TearDown() override { Target::awakes = nullptr; }
};

TEST_F(SceneTest, LoadBuildsHierarchyFieldsAndReferencesBeforeAwake) {
    Scene* s = SceneManager::LoadSceneNow(w, "Arena");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buildIndex(), 1);
    EXPECT_EQ(w.activeScene(), s);

    GameObject* boss = w.Find("Boss");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->tag(), "AI");
    EXPECT_EQ(boss->layer(), 3);
    EXPECT_EQ(boss->transform()->position(), (Vector3{1, 2, 3}));
    // A direction worked out from a rotation carries rounding, so it gets a tolerance, while the
    // position above is compared exactly.
    EXPECT_NEAR(boss->transform()->forward().x, 1, 1e-5);
    auto* bossTarget = boss->GetComponent<Target>();
    EXPECT_EQ(bossTarget->Hits, 7);
    EXPECT_EQ(bossTarget->Tint, Color::red());

    Transform* head = boss->transform()->Find("Head");
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->gameObject()->activeSelf());
    EXPECT_FALSE(head->GetComponent<Target>()->enabled());
    // Boss is at y 2, so the head's local offset must come to 2 once the parent's scale is
    // applied.
    EXPECT_NEAR(head->position().y, 4, 1e-5);  // scaled by the parent

    auto* spawner = w.FindObjectOfType<Spawner>();
    ASSERT_NE(spawner, nullptr);
    EXPECT_FLOAT_EQ(spawner->Speed, 2.5f);
    EXPECT_EQ(spawner->Link, bossTarget);
    EXPECT_EQ(spawner->LinkByObject, bossTarget);
    EXPECT_EQ(spawner->Self, spawner->gameObject());
    // The field holds the shared prototype itself, the same pointer LoadTemplate returns, not a
    // copy of it.
    EXPECT_EQ(spawner->Prefab, Assets::Of(w).LoadTemplate("Crate"));
    ASSERT_TRUE(spawner->Data);
    EXPECT_EQ(spawner->Data->name(), "TestData");

    // Awake ran once per awake object, after the fields were in place; the template copy woke too.
    EXPECT_THAT(awakes, ::testing::UnorderedElementsAre("Boss:7", "Lid:2", "Broken:0"));

    // The broken object still loads what it can; each fault is logged with the file.
    EXPECT_NE(w.Find("Broken"), nullptr);
    EXPECT_TRUE(capture->Contains("NoSuchComponent", LogLevel::Error));
    EXPECT_TRUE(capture->Contains("Hits", LogLevel::Error));
    EXPECT_TRUE(capture->Contains("Arena.json", LogLevel::Error));
}

TEST_F(SceneTest, TemplatesInstantiateAsIndependentCopiesWithInnerReferencesRemapped) {
    SceneManager::LoadSceneNow(w, "Arena");
    GameObject* placed = w.Find("PlacedCrate");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->transform()->position(), (Vector3{5, 0, 0}));

    GameObject* proto = Assets::Of(w).LoadTemplate("Crate");
    GameObject* copy = Resources::Instantiate("Crate", {0, 3, 0}, Quaternion::identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, proto);
    EXPECT_EQ(copy->transform()->position(), (Vector3{0, 3, 0}));
    auto* s = copy->GetComponent<Spawner>();
    EXPECT_FLOAT_EQ(s->Speed, 9);
    Transform* lid = copy->transform()->Find("Lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(s->Self, lid->gameObject());  // the copy's own child, not the prototype's
    EXPECT_EQ(copy->scene(), w.activeScene());

    // Copying a live object carries changed values; the prototype stays asleep and unseen.
    s->Speed = 4;
    // The source is the live copy, so the new object gets its changed 4 and not the 9 from the
    // template.
    GameObject* second = Instantiate(copy);
    EXPECT_FLOAT_EQ(second->GetComponent<Spawner>()->Speed, 4);
    EXPECT_FALSE(proto->activeInHierarchy());
    // The prototype carries a Spawner too; counting it would give five.
    EXPECT_EQ(w.FindObjectsOfType<Spawner>(true).size(), 4u);  // scene spawner, placed crate, two copies
    EXPECT_TRUE(Resources::Instantiate("Nope", {}, {}) == nullptr);

    // References to objects outside the copied hierarchy keep pointing at the originals.
    auto* sceneSpawner = w.Find("Spawner")->GetComponent<Spawner>();
    // Copying a component copies its whole object and returns the matching component on the new
    // one. Self points inside that object and is remapped, while Link points outside and is kept.
    auto* spawnerCopy = Instantiate(sceneSpawner);
    ASSERT_NE(spawnerCopy, nullptr);
    EXPECT_EQ(spawnerCopy->Link, sceneSpawner->Link);
    EXPECT_EQ(spawnerCopy->Self, spawnerCopy->gameObject());
    EXPECT_EQ(spawnerCopy->Data, sceneSpawner->Data);

    // A transform subtype keeps its type and fields through the scene file and through copies.
    auto* panel = dynamic_cast<PanelTransform*>(w.Find("Panel")->transform());
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->Width, 120);
    auto* panelCopy = dynamic_cast<PanelTransform*>(Instantiate(panel->gameObject())->transform());
    ASSERT_NE(panelCopy, nullptr);
    EXPECT_FLOAT_EQ(panelCopy->Width, 120);
    EXPECT_EQ(panelCopy->reflectType()->name, "PanelTransform");
}

TEST_F(SceneTest, AsyncSingleLoadCompletesOnALaterFrameAndKeepsSurvivors) {
    ASSERT_NE(SceneManager::LoadSceneNow(w, "Login"), nullptr);
    GameObject* keeper = w.CreateGameObject("Keeper");
    w.DontDestroyOnLoad(keeper);
    // A handle turns false once its object is destroyed, which a raw pointer could not tell us.
    Handle<GameObject> oldScreen(w.Find("LoginScreen"));
    ASSERT_TRUE(oldScreen);

    auto op = SceneManager::LoadSceneAsync("Arena");
    bool completed = false;
    // The callback runs inside Frame below, while the local it captures by reference is still
    // alive.
    op->OnCompleted([&](AsyncOperation& o) { completed = !o.failed(); });
    EXPECT_FALSE(op->isDone());
    EXPECT_TRUE(oldScreen);
    // This one frame loads the new scene, destroys the old scene's objects and runs the callback.
    w.Frame(0.01f);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(completed);
    EXPECT_FALSE(oldScreen);
    EXPECT_TRUE(IsAlive(keeper));
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Arena");
    EXPECT_EQ(w.loadedScenes().size(), 1u);

    // By build index, deferred to the next frame.
    SceneManager::LoadScene(0);
    // LoadScene has only queued the change, so the old scene stays active until the next frame.
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Arena");
    w.Frame(0.01f);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Login");
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 0);
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 2);
}

TEST_F(SceneTest, UnreadableScenesLeaveTheLoadedSceneAlone) {
    ASSERT_NE(SceneManager::LoadSceneNow(w, "Login"), nullptr);
    // An absent file, a damaged one, a relative path that climbs out and an absolute path: each
    // must give null before anything is unloaded.
    for (const char* bad : {"Missing", "Corrupt", "../scenes/Login", "/etc/passwd"}) {
        EXPECT_EQ(SceneManager::LoadSceneNow(w, bad), nullptr) << bad;
    }
    EXPECT_NE(w.Find("LoginScreen"), nullptr);
    EXPECT_TRUE(capture->Contains("malformed JSON", LogLevel::Error));
    EXPECT_TRUE(capture->Contains("refused", LogLevel::Error));
    // The build list holds two scenes, so index 9 is out of range; the operation comes back
    // finished and failed without waiting for a frame.
    auto op = SceneManager::LoadSceneAsync(9);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
}

TEST_F(SceneTest, DataAssetsLoadNestedRecordsAndTemplateReferencesOncePerWorld) {
    // The Resources calls take no world and work on the current one.
    World::Scope scope(w);
    auto* data = Resources::Load<TestData>("TestData");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Title, "arena rules");
    ASSERT_EQ(data->Teams.size(), 2u);
    EXPECT_EQ(data->Teams[1].Name, "Recon");
    EXPECT_EQ(data->Teams[1].Color, Color::green());
    EXPECT_EQ(data->Prefab, Resources::Load<GameObject>("Crate"));
    EXPECT_EQ(data->Limit, 30);
    EXPECT_EQ(data->loadedCalls, 1);
    EXPECT_EQ(Resources::Load<TestData>("TestData"), data);  // cached

    EXPECT_EQ(Resources::Load<TestData>("BadType"), nullptr);
    EXPECT_EQ(Resources::Load<TestData>("Missing"), nullptr);
    EXPECT_EQ(Resources::Load<TestData>("../data/TestData"), nullptr);
    // The asset is already cached, yet the requested type is still checked against the real one,
    // so the caller gets null and not a wrongly typed pointer.
    EXPECT_EQ(Resources::Load<TeamInfo>("TestData"), nullptr);  // wrong type
    EXPECT_TRUE(capture->Contains("not TeamInfo", LogLevel::Error));

    auto op = Resources::LoadAsync("TestData");
    // Even a cached asset is delivered on a later frame, so callers see the same order whether or
    // not it was loaded before.
    EXPECT_FALSE(op->isDone());
    w.Frame(0.01f);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(op->asset(), data);

    // Another world (another device) has its own copy.
    World other([] {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }());
    // A content root belongs to one world. With both on the same folder, the differing pointers
    // below must come from separate caches.
    Assets::Of(other).SetContentRoot(Assets::Of(w).contentRoot());
    World::Scope otherScope(other);
    EXPECT_NE(Resources::Load<TestData>("TestData"), data);
}

}  // namespace
}  // namespace orva::engine
