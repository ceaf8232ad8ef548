// What a camera's draw list holds: batches by material, the camera's own body left out, view models
// kept to their camera, models standing in for their hierarchy's collider shapes.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/ModelRenderer.h"
#include "engine/render/SurfaceMaterials.h"

namespace orva::engine {
namespace {

// Gives each test its own world, helpers that build props and characters in it, and two queries on
// a finished draw list.
class DrawListTest : public ::testing::Test {
  protected:
    // The content root has to be set before a draw list is built, because the surface textures and
    // the models named by the tests are found under it.
    DrawListTest() : world(WorldOptions{"draw", 1, 0.02f, false}), scope(world) {
        Assets::Of(world).SetContentRoot(ORVA_SOURCE_DIR "/content");
    }
    // The tag is what selects the surface material: a box tagged Wood is expected in the batch
    // surface:Wood. The parent is attached before the position is set, so attaching cannot shift
    // the box afterwards.
    GameObject* Box(const std::string& name, const std::string& tag, Vector3 at,
                    Transform* parent = nullptr) {
        GameObject* go = world.CreateGameObject(name);
        go->setTag(tag);
        if (parent) go->transform()->SetParent(parent, false);
        go->transform()->setPosition(at);
        go->AddComponent<BoxCollider>();
        return go;
    }
    // A character: a capsule body with a camera at eye height carrying an arms model.
    struct Character {
        GameObject* root;
        Camera* camera;
        GameObject* arms;
    };
    // The eye sits 0.7 above the root and the body model's origin 1 below it. Without a body the
    // character still has the arms model under its camera, which matters for whether its capsule
    // is drawn.
    Character MakeCharacter(Vector3 at, bool withBody) {
        GameObject* root = world.CreateGameObject("Character");
        root->transform()->setPosition(at);
        root->AddComponent<CharacterController>();
        GameObject* eye = world.CreateGameObject("CameraRoot");
        eye->transform()->SetParent(root->transform(), false);
        eye->transform()->setLocalPosition({0, 0.7f, 0});
        auto* cam = eye->AddComponent<Camera>();
        GameObject* arms = world.CreateGameObject("ViewModel");
        arms->transform()->SetParent(eye->transform(), false);
        arms->AddComponent<ModelRenderer>()->model = "Arms";
        if (withBody) {
            GameObject* body = world.CreateGameObject("Body");
            body->transform()->SetParent(root->transform(), false);
            body->transform()->setLocalPosition({0, -1, 0});
            body->AddComponent<ModelRenderer>()->model = "Soldier";
        }
        return {root, cam, arms};
    }
    // Batches without vertices count as absent. The result points into the list, so it must not be
    // used after the list is rebuilt or destroyed.
    static const DrawBatch* Find(const DrawList& l, const std::string& key) {
        for (const DrawBatch& b : l.batches)
            if (b.key == key && !b.vertices.empty()) return &b;
        return nullptr;
    }
    // Goes by the object recorded in each span, so it can tell whether one object was drawn even
    // when it shares a batch with others.
    static bool Shows(const DrawList& l, const GameObject* go) {
        for (const DrawBatch& b : l.batches)
            for (const DrawSpan& s : b.spans)
                if (s.source == go) return true;
        return false;
    }
    World world;
    // Declared after world so that it is constructed after it and destroyed before it; swapping
    // the two would hand the scope a world that does not exist yet.
    World::Scope scope;
};

TEST_F(DrawListTest, IdenticalPropsShareOneBatchPerSurfaceMaterial) {
    for (int i = 0; i < 20; ++i) Box("Crate", "Wood", {float(i) * 2, 0, 0});
    Box("Wall", "Concrete", {0, 0, 5});
    Box("Thing", "Untagged", {0, 0, -5});
    DrawList list;
    // With a null camera there is no own body or view model to treat specially, so the list covers
    // the plain scene.
    BuildDrawList(world, nullptr, list);
    const DrawBatch* wood = Find(list, "surface:Wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->spans.size(), 20u);
    // A box is 6 faces of 2 triangles with 3 vertices each, which makes 36, so 20 crates give 720.
    EXPECT_EQ(wood->vertices.size(), 20u * 36);
    EXPECT_TRUE(wood->worldMapped);
    EXPECT_EQ(wood->texture, "render/textures/Wood.png");
    EXPECT_NE(Find(list, "surface:Concrete"), nullptr);
    EXPECT_NE(Find(list, "shape"), nullptr) << "an untagged collider keeps its flat colour";
    size_t drawn = 0;
    // Adds one for each batch that has vertices, since a list may also hold empty ones. The three
    // expected are wood, concrete and the flat-coloured shape.
    for (const DrawBatch& b : list.batches) drawn += !b.vertices.empty();
    EXPECT_EQ(drawn, 3u);
}

TEST_F(DrawListTest, ACameraSeesItsViewModelButNotTheBodyItRidesOn) {
    Box("Ground", "Dirt", {0, -2, 0});
    Character me = MakeCharacter({0, 0, 0}, true);
    Character other = MakeCharacter({0, 0, 6}, true);
    other.camera->setEnabled(false);  // a remote copy's camera stays off
    DrawList list;
    BuildDrawList(world, me.camera, list);
    EXPECT_TRUE(Shows(list, me.arms));
    EXPECT_FALSE(Shows(list, me.root->transform()->Find("Body")->gameObject())) << "own body";
    EXPECT_FALSE(Shows(list, me.root)) << "own capsule";
    EXPECT_TRUE(Shows(list, other.root->transform()->Find("Body")->gameObject()));
    EXPECT_FALSE(Shows(list, other.arms)) << "another camera's view model";
    EXPECT_FALSE(Shows(list, other.root)) << "a modelled character shows its model, not its capsule";
    // The key is made of the model, the material and a #view suffix, which keeps view model
    // geometry apart from the same material drawn in the world.
    const DrawBatch* arms = Find(list, "Arms/TeamCloth#view");
    ASSERT_NE(arms, nullptr);
    EXPECT_TRUE(arms->viewModel);
    EXPECT_FALSE(arms->castShadows);

    // Looking straight ahead from the eye meets the other character, never the own body.
    const auto hit = PickView(list, list.eye, Vector3::forward(), false);
    ASSERT_TRUE(hit);
    // The picked object may be the body below the root, so any object within the other character's
    // hierarchy is accepted.
    EXPECT_TRUE(hit->object->transform()->IsChildOf(other.root->transform()));
}

TEST_F(DrawListTest, ACharacterWithoutAnActiveModelStillShowsItsShape) {
    Character me = MakeCharacter({0, 0, 0}, false);
    Character other = MakeCharacter({0, 0, 6}, false);
    other.camera->setEnabled(false);
    DrawList list;
    BuildDrawList(world, me.camera, list);
    EXPECT_FALSE(Shows(list, me.root));
    EXPECT_FALSE(Shows(list, other.root)) << "its arms model marks the hierarchy as modelled";
    // Switches off the only model in that hierarchy. The list is built again because it does not
    // follow changes in the world by itself.
    other.arms->SetActive(false);
    BuildDrawList(world, me.camera, list);
    EXPECT_TRUE(Shows(list, other.root)) << "nothing else would show where it stands";
}

TEST_F(DrawListTest, TeamColourTintsOnlyTheTeamMaterial) {
    GameObject* go = world.CreateGameObject("Soldier");
    auto* r = go->AddComponent<ModelRenderer>();
    r->model = "Soldier";
    // The three channels differ from white, so a tinted vertex can be told from an untinted one:
    // cloth must show blue 0.9, while gear must keep red 1.0 and not drop to 0.1.
    r->color = {0.1f, 0.2f, 0.9f, 1};
    DrawList list;
    BuildDrawList(world, nullptr, list);
    const DrawBatch* cloth = Find(list, "Soldier/TeamCloth");
    const DrawBatch* gear = Find(list, "Soldier/Gear");
    ASSERT_TRUE(cloth && gear);
    EXPECT_FLOAT_EQ(cloth->vertices[0].color.b, 0.9f);
    EXPECT_FLOAT_EQ(gear->vertices[0].color.r, 1.0f);
}

TEST(SurfaceMaterials, BadEntriesAreSkippedAndTheRestKept) {
    // Of the six entries only Wood and Plain survive. The others have a path that climbs out of
    // the content folder, an absolute path, a tile size of zero, and a colour given as text
    // instead of numbers.
    const SurfaceMaterials m = SurfaceMaterials::Parse(R"({
        "Wood": {"texture": "render/textures/Wood.png", "tileMetres": 2},
        "Escape": {"texture": "../../etc/passwd"},
        "Abs": {"texture": "/etc/passwd"},
        "Tiny": {"tileMetres": 0},
        "Colour": {"color": "red"},
        "Plain": {"color": [0.5, 0.5, 0.5]}})",
                                                       "test");
    EXPECT_NE(m.Find("Wood"), nullptr);
    EXPECT_NE(m.Find("Plain"), nullptr);
    EXPECT_EQ(m.size(), 2u);
    // A document that is not an object, or not JSON at all, yields an empty set and no exception.
    EXPECT_EQ(SurfaceMaterials::Parse("[1, 2]", "test").size(), 0u);
    EXPECT_EQ(SurfaceMaterials::Parse("{not json", "test").size(), 0u);
}

}  // namespace
}  // namespace orva::engine
