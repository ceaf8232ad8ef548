// Casts, overlaps, layers, bodies and contact callbacks of the physics layer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SphereCollider.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace orva::engine::testing {
namespace {

// Checks casts, overlaps, body motion, contact callbacks and settings against distances and
// positions worked out by hand from the placed shapes. Tests built on the fixture place objects,
// then either query at once, call SyncTransforms after editing a collider, or run Steps so that
// bodies move and callbacks fire. Expected numbers assume a fixed step of 0.02 s, so 50 steps make
// one second. Two tests do without the fixture, because one needs two worlds side by side and the
// other needs just a settings object.
class PhysicsTest : public PhysicsFixture {};

// Used on a whole position because a height check alone would miss a NaN or infinity in x or z.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(PhysicsTest, RayHitsNearestColliderAndHonoursMaskAndTriggers) {
    Box("Near", {0, 0, 5}, {2, 2, 1}, Layer::Remote);
    Box("Far", {0, 0, 10}, {2, 2, 1});
    BoxCollider* zone = Box("Zone", {0, 0, 2}, {2, 2, 1});
    zone->isTrigger = true;
    // Stands closest to the origin, so it would win each cast whose mask lets it in; the default
    // mask has to leave it out for the first two rows to pass.
    Box("Unraycastable", {0, 0, 1}, {2, 2, 0.2f}, Layer::IgnoreRaycast);

    struct Case {
        const char* what;
        uint32_t mask;
        QueryTriggerInteraction triggers;
        const char* expected;
        float distance;
    };
    // Distances are the box centre minus half its depth: Zone 2 - 0.5 = 1.5, Near 5 - 0.5 = 4.5,
    // Far 10 - 0.5 = 9.5, Unraycastable 1 - 0.1 = 0.9.
    const Case cases[] = {
        {"triggers hit", LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::Collide, "Zone", 1.5f},
        {"triggers ignored", LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::Ignore, "Near", 4.5f},
        {"mask leaves the near box out", LayerMask::DefaultRaycastLayers & ~(1u << Layer::Remote),
         QueryTriggerInteraction::Ignore, "Far", 9.5f},
        {"all layers", LayerMask::All, QueryTriggerInteraction::Ignore, "Unraycastable", 0.9f},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, &hit, 100, c.mask, c.triggers)) << c.what;
        EXPECT_EQ(hit.collider->name(), c.expected) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f) << c.what;
        EXPECT_NEAR(hit.normal.z, -1, 1e-3f) << c.what;
    }
    // The settings decide when the query does not.
    physics_.settings().queriesHitTriggers = false;
    RaycastHit hit;
    // Passes no trigger argument, so the setting applies and Zone is skipped. It stays off for the
    // rest of the test, which is why a 4 m ray then finds nothing: Near begins at 4.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider->name(), "Near");
    // Too short, wrong way, degenerate direction.
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, nullptr, 4));
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, -1}));
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 0}));
}

TEST_F(PhysicsTest, RaycastAllAndLinecast) {
    Box("A", {0, 0, 3}, {1, 1, 1});
    Box("B", {0, 0, 6}, {1, 1, 1});
    Box("C", {0, 0, 9}, {1, 1, 1});
    // The front faces lie at 2.5, 5.5 and 8.5, so a range of 7 takes in A and B but not C. The
    // indexed checks also require the nearest hit first.
    auto hits = physics_.RaycastAll({0, 0, 0}, {0, 0, 1}, 7);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->name(), "A");
    EXPECT_EQ(hits[1].collider->name(), "B");
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-3f);

    RaycastHit hit;
    // The line starts at z = 4, already past A's back face at 3.5, so B is the first thing on it.
    EXPECT_TRUE(physics_.Linecast({0, 0, 4}, {0, 0, 10}, &hit));
    EXPECT_EQ(hit.collider->name(), "B");
    // Both ends lie in the gap between A's back at 3.5 and B's front at 5.5.
    EXPECT_FALSE(physics_.Linecast({0, 0, 4}, {0, 0, 5}));
}

TEST_F(PhysicsTest, SphereCastHitsWhatARayMisses) {
    // The post spans x = 0.4 to 0.8. A ray along x = 0 misses it, a 0.3 sphere clears it by 0.1,
    // and a 0.5 sphere catches its front edge at z = 4.8 after travelling 4.8 - sqrt(0.25 - 0.16)
    // = 4.5.
    Box("Post", {0.6f, 0, 5}, {0.4f, 4, 0.4f});
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, nullptr, 20));
    RaycastHit hit;
    ASSERT_TRUE(physics_.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, &hit, 20));
    EXPECT_EQ(hit.collider->name(), "Post");
    EXPECT_GT(hit.distance, 4.0f);
    EXPECT_LT(hit.distance, 5.0f);
    EXPECT_FALSE(physics_.SphereCast({0, 0, 0}, 0.3f, {0, 0, 1}, nullptr, 20));
    // Colliders the sphere starts in are not hit.
    EXPECT_FALSE(physics_.SphereCast({0.6f, 0, 5}, 0.3f, {0, 0, 1}, nullptr, 20));
}

TEST_F(PhysicsTest, OverlapSphereFindsExactlyTheCollidersInRange) {
    Box("Inside", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    Box("Touching", {2.4f, 0, 0}, {1, 1, 1});  // nearest face at 1.9
    Box("Outside", {0, 0, 3}, {1, 1, 1});      // nearest face at 2.5
    Box("Other layer", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, Layer::Player);
    auto zone = Box("Zone", {-1, 0, 0}, {1, 1, 1});
    zone->isTrigger = true;
    GameObject* ball = Ball({0, -1.5f, 0})->gameObject();
    ball->setName("Ball");

    // Sorts the names so that the comparisons do not depend on the order in which the overlap
    // returns colliders.
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> n;
        for (auto* c : cs) n.push_back(c->name());
        std::sort(n.begin(), n.end());
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(physics_.OverlapSphere({0, 0, 0}, 2)),
              (V{"Ball", "Inside", "Other layer", "Touching", "Zone"}));
    // Masking out the Player layer drops "Other layer", and ignoring triggers drops "Zone"; the
    // other three remain.
    EXPECT_EQ(
        names(physics_.OverlapSphere({0, 0, 0}, 2, ~(1u << Layer::Player), QueryTriggerInteraction::Ignore)),
        (V{"Ball", "Inside", "Touching"}));
    EXPECT_EQ(names(physics_.OverlapSphere({0, 0, 10}, 1)), V{});
}

// Runs no step between a change and the next ray, so disabling, deactivating and destroying have
// to take effect for queries at once.
TEST_F(PhysicsTest, DisabledAndDestroyedCollidersLeaveTheWorld) {
    BoxCollider* box = Box("Wall", {0, 0, 5}, {2, 2, 1});
    EXPECT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    box->setEnabled(false);
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    box->setEnabled(true);
    EXPECT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    box->gameObject()->SetActive(false);
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    box->gameObject()->SetActive(true);
    world_.DestroyImmediate(box->gameObject());
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    // A missed ray alone could also mean a collider that is merely skipped; the count shows that
    // it is no longer registered. The wall was the only collider here.
    EXPECT_EQ(physics_.colliderCount(), 0u);
}

TEST_F(PhysicsTest, MovedAndResizedCollidersAreSeenWhereTheyAre) {
    BoxCollider* box = Box("Wall", {0, 0, 5}, {2, 2, 1});
    RaycastHit hit;
    box->transform()->setPosition({0, 0, 8});
    box->size = {2, 2, 3};
    // Brings the new position and size into the physics world without advancing time. The front
    // face is then at 8 - 3 / 2 = 6.5.
    physics_.SyncTransforms();
    ASSERT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
    // Scale applies to the centre offset as well as the size: the box centre moves to 8 + 1 * 2 =
    // 10 and its half depth grows to 1.5 * 2 = 3, leaving the face at 7.
    box->transform()->setLocalScale({1, 1, 2});
    box->center = {0, 0, 1};
    physics_.SyncTransforms();
    ASSERT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 8 + 2 - 3, 1e-3f);
}

TEST_F(PhysicsTest, ThrownBodyFallsAndComesToRestOnTheFloor) {
    Floor();
    Rigidbody* ball = Ball({0, 3, 0}, 0.25f);
    ball->setVelocity({4, 3, 0});
    ball->drag = 0.1f;
    // Half a second in, the ball is still in flight; at 4 m/s less a little drag it has covered
    // nearly 2 m, well over the 1 m asked for.
    Steps(25);
    EXPECT_GT(ball->transform()->position().x, 1.0f);
    Steps(400);
    Vector3 p = ball->transform()->position();
    EXPECT_NEAR(p.y, 0.25f, 0.03f);
    EXPECT_LT(ball->velocity().magnitude(), 0.05f);
    // Frozen in place once at rest, with the transform following the body.
    Steps(20);
    EXPECT_NEAR((ball->transform()->position() - p).magnitude(), 0, 0.02f);
}

// At 4.8 the ball reaches to 4.88 and at 6.0 it begins at 5.92, while the wall fills 5.35 to 5.65.
// Neither position overlaps it, so checking end positions alone would let the ball through; the
// motion between steps must be tested too.
TEST_F(PhysicsTest, FastSmallBodiesDoNotPassThroughThinWalls) {
    Box("Wall", {0, 0, 5.5f}, {4, 4, 0.3f});  // between two of the grenade's steps (4.8 and 6.0)
    Rigidbody* grenade = Ball({0, 0, 0}, 0.08f);
    grenade->useGravity = false;
    grenade->setVelocity({0, 0, 60});  // 1.2 m per step
    Steps(20);
    EXPECT_LT(grenade->transform()->position().z, 5.5f);
}

TEST_F(PhysicsTest, ABodysColliderCentreOffsetsItFromTheTransform) {
    Floor();
    Rigidbody* ball = Ball({2, 2, 0});
    // Puts the sphere half a metre above the object's origin. Resting at 0.25, it leaves the
    // origin at 0.25 - 0.5 = -0.25, below the floor's top. The turn about y does not alter a
    // purely vertical offset.
    ball->GetComponent<SphereCollider>()->center = {0, 0.5f, 0};
    ball->transform()->setRotation(Quaternion::Euler(0, 90, 0));
    Steps(150);
    EXPECT_NEAR(ball->transform()->position().y, 0.25f - 0.5f, 0.03f);  // the sphere rests, not the origin
    EXPECT_NEAR(ball->position().y, ball->transform()->position().y, 1e-4f);
    EXPECT_NEAR(ball->GetComponent<Collider>()->bounds().min.y, 0, 0.03f);
}

TEST_F(PhysicsTest, BodiesFollowGravityMassAndForces) {
    Rigidbody* floating = Ball({0, 5, 0});
    floating->useGravity = false;
    Rigidbody* heavy = Ball({5, 5, 0});
    heavy->mass = 4;
    heavy->useGravity = false;
    Steps(10);
    EXPECT_NEAR(floating->transform()->position().y, 5, 1e-4f);
    heavy->AddForce({8, 0, 0}, ForceMode::Impulse);  // 2 m/s on 4 kg
    // Read before the next step: an impulse changes the velocity immediately, by 8 / 4 = 2.
    EXPECT_NEAR(heavy->velocity().x, 2, 1e-3f);
    // A velocity change leaves mass out of the sum, so 3 means 3 m/s and one second carries the
    // ball 3 m.
    floating->AddForce({0, 0, 3}, ForceMode::VelocityChange);
    Steps(50);  // one second
    EXPECT_NEAR(heavy->transform()->position().x, 7, 0.05f);
    EXPECT_NEAR(floating->transform()->position().z, 3, 0.05f);
    // A kinematic body follows its transform and ignores forces.
    floating->isKinematic = true;
    floating->AddForce({0, 100, 0}, ForceMode::Impulse);
    // Comes after the upward impulse, so ending at exactly y = 1 shows both that the move was
    // carried out and that the impulse had no effect.
    floating->MovePosition({0, 1, 0});
    Steps(5);
    EXPECT_NEAR(floating->transform()->position().y, 1, 1e-4f);
    // Before the first step the body keeps what it was given.
    Rigidbody* fresh = Ball({10, 0, 0});
    fresh->useGravity = false;
    // Set before this body has been through a single step; if creating the simulated body dropped
    // it, the ball would stay at x = 10 instead of reaching 11.
    fresh->setVelocity({1, 0, 0});
    Steps(50);
    EXPECT_NEAR(fresh->transform()->position().x, 11, 0.05f);
}

TEST_F(PhysicsTest, TriggerEnterAndExitFireOnceEachAsABodyPasses) {
    BoxCollider* zone = Box("Zone", {0, 0, 5}, {4, 4, 2});
    zone->isTrigger = true;
    auto* zoneProbe = zone->gameObject()->AddComponent<ContactProbe>();
    Rigidbody* ball = Ball({0, 0, 0});
    ball->gameObject()->setName("Ball");
    ball->useGravity = false;
    auto* ballProbe = ball->gameObject()->AddComponent<ContactProbe>();
    ball->setVelocity({0, 0, 5});
    // The ball touches the zone from z = 3.75 to 6.25. At 5 m/s that takes 0.5 s, or about 25
    // steps, which leaves ample room above the 10 stays required below.
    Steps(150);  // three seconds: through the zone and well past it
    using V = std::vector<std::string>;
    EXPECT_EQ(zoneProbe->calls, (V{"TriggerEnter:Ball", "TriggerExit:Ball"}));
    EXPECT_EQ(ballProbe->calls, (V{"TriggerEnter:Zone", "TriggerExit:Zone"}));
    EXPECT_GT(zoneProbe->stays, 10);
    EXPECT_GT(ball->transform()->position().z, 10);  // triggers block nothing
}

TEST_F(PhysicsTest, TriggerExitWhenTheOtherColliderIsDisabled) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->isTrigger = true;
    auto* probe = zone->gameObject()->AddComponent<ContactProbe>();
    Rigidbody* ball = Ball({0, 0, 0});
    ball->gameObject()->setName("Ball");
    ball->useGravity = false;
    // The ball starts inside the zone, so these steps are what reports the enter; without them
    // there would be no contact to end when it is switched off.
    Steps(2);
    ball->gameObject()->SetActive(false);
    Steps(2);
    using V = std::vector<std::string>;
    EXPECT_EQ(probe->calls, (V{"TriggerEnter:Ball", "TriggerExit:Ball"}));
    // A destroyed collider is simply gone: nothing is reported with a dead collider.
    ball->gameObject()->SetActive(true);
    Steps(2);
    world_.DestroyImmediate(ball->gameObject());
    Steps(2);
    // Switching the ball back on inside the zone counts as a new enter. The list ends there
    // because destroying the ball, unlike deactivating it, adds no exit.
    EXPECT_EQ(probe->calls, (V{"TriggerEnter:Ball", "TriggerExit:Ball", "TriggerEnter:Ball"}));
}

TEST_F(PhysicsTest, CollisionEnterReachesBothObjects) {
    Floor();
    auto* floorProbe = world_.Find("Floor")->AddComponent<ContactProbe>();
    Rigidbody* ball = Ball({0, 1, 0});
    ball->gameObject()->setName("Ball");
    auto* ballProbe = ball->gameObject()->AddComponent<ContactProbe>();
    Steps(100);
    using V = std::vector<std::string>;
    // Compares the whole list after two seconds, so a bounce that broke contact and landed again
    // would fail the test.
    EXPECT_EQ(ballProbe->calls, V{"CollisionEnter:Floor"});
    EXPECT_EQ(floorProbe->calls, V{"CollisionEnter:Ball"});
    // Where and how hard: on the floor under the ball, normals pointing away from the other side.
    EXPECT_NEAR(ballProbe->firstContact.point.y, 0, 0.02f);
    EXPECT_NEAR(ballProbe->firstContact.point.x, 0, 0.02f);
    EXPECT_NEAR(ballProbe->firstContact.normal.y, 1, 1e-3f);
    EXPECT_NEAR(floorProbe->firstContact.normal.y, -1, 1e-3f);
    EXPECT_GT(ballProbe->enterSpeed, 2);  // fell about 0.75 m
    EXPECT_EQ(floorProbe->otherBody, ball);
    // The floor has a collider but no Rigidbody, so the ball's side of the event carries a null
    // body. Handlers have to expect that for static geometry.
    EXPECT_EQ(ballProbe->otherBody, nullptr);
    ball->setVelocity({0, 8, 0});
    Steps(10);
    EXPECT_EQ(ballProbe->calls, (V{"CollisionEnter:Floor", "CollisionExit:Floor"}));
}

TEST_F(PhysicsTest, LayerMatrixLetsIgnoredLayersPassThrough) {
    physics_.settings().IgnoreLayerCollision(Layer::Remote, Layer::Default);
    Floor();
    Rigidbody* ghost = Ball({0, 1, 0});
    // The layer changes after the collider and body have been added, so the matrix has to be
    // applied to the new layer, not to the one the ball was created with.
    ghost->gameObject()->setLayer(Layer::Remote);
    Rigidbody* solid = Ball({2, 1, 0});
    Steps(60);
    EXPECT_LT(ghost->transform()->position().y, -2);
    EXPECT_NEAR(solid->transform()->position().y, 0.25f, 0.03f);
}

TEST_F(PhysicsTest, NonFiniteNumbersAreRefusedAndTheWorldCarriesOn) {
    auto sink = std::make_shared<CaptureSink>();
    // Attached before the first bad value so that the count at the end covers the whole test.
    world_.log().AddSink(sink);
    Floor();
    const float nan = std::nanf("");
    Box("Wall", {0, 0, 5}, {2, 2, 1});
    EXPECT_FALSE(physics_.Raycast({nan, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, nan, 1}));
    EXPECT_FALSE(physics_.Raycast({0, 0, 0}, {0, 0, 1}, nullptr, nan));
    EXPECT_FALSE(physics_.SphereCast({0, 0, 0}, nan, {0, 0, 1}));
    EXPECT_TRUE(physics_.OverlapSphere({0, 0, nan}, 1).empty());

    Rigidbody* ball = Ball({3, 1, 0});
    ball->setVelocity({nan, 0, 0});
    ball->AddForce({0, nan, 0}, ForceMode::Impulse);
    // A collider moved to a broken pose keeps its last good one.
    BoxCollider* crate = Box("Crate", {-3, 0.5f, 0}, {1, 1, 1});
    // Lets the crate be simulated at a valid pose first, so that there is a good one to fall back
    // on when the next line breaks it.
    Steps(2);
    crate->transform()->setPosition({nan, 0, 0});
    auto* walker = world_.CreateGameObject("Walker")->AddComponent<CharacterController>();
    walker->transform()->setPosition({0, 1.1f, -3});
    Vector3 before = walker->transform()->position();
    walker->Move({nan, 0, 0});
    EXPECT_EQ(walker->transform()->position(), before);
    Steps(50);
    EXPECT_NEAR(ball->transform()->position().y, 0.25f, 0.05f);
    EXPECT_TRUE(Finite(ball->transform()->position()));
    EXPECT_TRUE(physics_.Raycast({-3, 5, 0}, {0, -1, 0}));  // still hits where the crate was last seen
    EXPECT_TRUE(physics_.Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(sink->Contains("non-finite pose of Crate", LogLevel::Error));
    EXPECT_TRUE(sink->Contains("non-finite motion", LogLevel::Error));
    EXPECT_TRUE(sink->Contains("Rigidbody.velocity ignores", LogLevel::Error));
    // The total equals one error for each of the four bad writes: the velocity, the impulse, the
    // crate's position and the walker's motion. The refused queries must therefore log no errors.
    EXPECT_EQ(sink->Count(LogLevel::Error), 4u);  // the broken pose is reported once, not every step
}

TEST(PhysicsWorldsTest, EachWorldSimulatesOnItsOwn) {
    WorldOptions quiet;
    quiet.logToStderr = false;
    World a(quiet), b(quiet);
    auto floor = [](World& w) {
        GameObject* go = w.CreateGameObject("Floor");
        go->transform()->setPosition({0, -0.5f, 0});
        go->AddComponent<BoxCollider>()->size = {10, 1, 10};
    };
    floor(a);  // only the first world has a floor
    Rigidbody* balls[2];
    World* worlds[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        GameObject* go = worlds[i]->CreateGameObject("Ball");
        go->transform()->setPosition({0, 1, 0});
        go->AddComponent<SphereCollider>()->radius = 0.25f;
        balls[i] = go->AddComponent<Rigidbody>();
    }
    // Steps the worlds alternately, so state shared between them would disturb one of the two
    // results: the ball over the floor rests at its radius and the other keeps falling.
    for (int f = 0; f < 60; ++f) {
        a.Frame(0.02f);
        b.Frame(0.02f);
    }
    EXPECT_NEAR(balls[0]->transform()->position().y, 0.25f, 0.03f);
    EXPECT_LT(balls[1]->transform()->position().y, -2);
    EXPECT_TRUE(PhysicsWorld::Of(a).Raycast({0, 5, 0}, {0, -1, 0}));
    EXPECT_FALSE(PhysicsWorld::Of(b).Raycast({3, 5, 0}, {0, -1, 0}));
}

TEST(PhysicsSettingsTest, LoadsLayersGravityAndIgnoredPairs) {
    using net::Value;
    using net::ValueArray;
    using net::ValueTable;
    PhysicsSettings s;
    // Two entries are wrong on purpose: layer 8 already has the built-in name Player, and one
    // ignored pair names a layer that does not exist.
    Value config(ValueTable{
        {"gravity", Value(ValueArray{Value(0.0), Value(-20.0), Value(0.0)})},
        {"queriesHitTriggers", Value(false)},
        {"layers", Value(ValueTable{{"12", Value("Debris")}, {"8", Value("NotPlayer")}})},
        {"ignoreCollisions", Value(ValueArray{Value(ValueArray{Value("Player"), Value("Debris")}),
                                              Value(ValueArray{Value("Nowhere"), Value("Default")})})},
    });
    std::string problems;
    // Bad entries do not fail the load. They are described in problems while the valid ones still
    // apply; a config that is not a table does return false.
    ASSERT_TRUE(s.Load(config, &problems));
    EXPECT_EQ(s.gravity.y, -20);
    EXPECT_FALSE(s.queriesHitTriggers);
    // Read back through the static LayerMask lookup, not through s, so a loaded layer name is
    // visible outside the settings object that loaded it.
    EXPECT_EQ(LayerMask::NameToLayer("Debris"), 12);
    EXPECT_EQ(LayerMask::LayerToName(Layer::Player), "Player");  // built-in names stay
    EXPECT_FALSE(s.LayersCollide(Layer::Player, 12));
    // The pair was listed once, as Player then Debris, and must hold in both orders.
    EXPECT_FALSE(s.LayersCollide(12, Layer::Player));
    EXPECT_TRUE(s.LayersCollide(Layer::Player, Layer::Remote));
    EXPECT_NE(problems.find("cannot name layer 8"), std::string::npos);
    EXPECT_NE(problems.find("Nowhere"), std::string::npos);
    // An unknown name adds no bit, so the mask is 256 + 512 = 768.
    EXPECT_EQ(LayerMask::GetMask({"Player", "Remote", "Unknown"}).value, (1u << 8) | (1u << 9));
    EXPECT_FALSE(s.Load(Value("not a table")));
}

TEST_F(PhysicsTest, MeshCollidersAndCompoundBodies) {
    GameObject* ground = world_.CreateGameObject("Ground");
    auto* mesh = ground->AddComponent<MeshCollider>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Two triangles make the square and share the diagonal from corner 0 to corner 2. The ray at x
    // = z = 1 comes down exactly on that shared edge and must not slip through.
    mesh->triangles = {0, 2, 1, 0, 3, 2};
    RaycastHit hit;
    ASSERT_TRUE(physics_.Raycast({1, 2, 1}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_NEAR(hit.distance, 2, 1e-3f);
    // Takes the absolute value so that the check does not depend on which way the triangles'
    // normal points.
    EXPECT_NEAR(std::fabs(hit.normal.y), 1, 1e-3f);

    // Two colliders on one body: each is reported as itself.
    GameObject* crate = world_.CreateGameObject("Crate");
    crate->transform()->setPosition({0, 3, 0});
    auto* low = crate->AddComponent<BoxCollider>();
    auto* high = crate->AddComponent<SphereCollider>();
    high->center = {0, 2, 0};
    high->radius = 0.3f;
    auto* rb = crate->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    ASSERT_TRUE(physics_.Raycast({0, 10, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, high);
    EXPECT_EQ(hit.rigidbody(), rb);
    // At x = 0.4 the ray passes outside the 0.3 sphere and goes on to the box below, so the hit
    // names the collider that was struck and not just the body.
    ASSERT_TRUE(physics_.Raycast({0.4f, 10, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, low);

    // Broken mesh data is refused with a logged error; nothing else breaks.
    auto* broken = world_.CreateGameObject("Broken")->AddComponent<MeshCollider>();
    broken->vertices = {{0, 0, 0}};
    broken->triangles = {0, 1, 2};
    auto sink = std::make_shared<CaptureSink>();
    // Attached after the bad arrays are assigned but before the sync, so the error has to be
    // logged while the collider is being synced.
    world_.log().AddSink(sink);
    physics_.SyncTransforms();
    EXPECT_TRUE(sink->Contains("triangle index out of range", LogLevel::Error));
    EXPECT_TRUE(physics_.Raycast({1, 2, 1}, {0, -1, 0}));
}

}  // namespace
}  // namespace orva::engine::testing
