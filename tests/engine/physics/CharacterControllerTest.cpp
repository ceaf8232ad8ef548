// The capsule character controller: stairs, walls, slopes, landing and what it reports.
#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace orva::engine::testing {
namespace {

class CharacterControllerTest : public PhysicsFixture {
  protected:
    // A standing character whose feet are at (x, feetY, z).
    CharacterController* Character(Vector3 feet) {
        GameObject* go = world_.CreateGameObject("Character");
        go->setLayer(Layer::Player);
        go->transform()->setPosition(feet + Vector3{0, 1, 0});
        return go->AddComponent<CharacterController>();
    }

    float FeetY(const CharacterController* cc) const { return cc->transform()->position().y - 1; }

    // Walks at speed along dir for seconds with gravity, as a player's physics step does.
    void Walk(CharacterController* cc, Vector3 dir, float seconds, float speed = 4) {
        float dt = world_.time().fixedDeltaTime();
        int steps = static_cast<int>(seconds / dt);
        for (int i = 0; i < steps; ++i) {
            cc->Move(dir.normalized() * speed * dt + Vector3{0, -10 * dt, 0});
            world_.Frame(dt);
        }
    }

    void Settle(CharacterController* cc) { Walk(cc, {0, 0, 1}, 0.5f, 0); }
};

TEST_F(CharacterControllerTest, LandsAndIsGrounded) {
    Floor();
    CharacterController* cc = Character({0, 2, 0});
    cc->Move({0, -0.5f, 0});
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_EQ(cc->collisionFlags(), CollidedNone);
    Settle(cc);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_TRUE(cc->collisionFlags() & CollidedBelow);
    EXPECT_NEAR(FeetY(cc), cc->skinWidth, 0.02f);
    // Moving up and away from the floor is not grounded.
    cc->Move({0, 0.2f, 0});
    EXPECT_FALSE(cc->isGrounded());

    // SimpleMove: speed per second, gravity of its own.
    CharacterController* simple = Character({5, 1, 0});
    for (int i = 0; i < 50 && !simple->isGrounded(); ++i) {
        simple->SimpleMove({0, 0, 0});
        world_.Frame(0.02f);
    }
    EXPECT_TRUE(simple->isGrounded());
    float z = simple->transform()->position().z;
    for (int i = 0; i < 50; ++i) {
        simple->SimpleMove({0, 0, 2});
        world_.Frame(0.02f);
    }
    EXPECT_NEAR(simple->transform()->position().z - z, 2, 0.05f);
    EXPECT_NEAR(simple->velocity().z, 2, 0.05f);
    EXPECT_TRUE(simple->isGrounded());
}

TEST_F(CharacterControllerTest, WalksUpStairsBelowTheStepOffsetOnly) {
    Floor();
    // Low stairs (0.2 m risers) on the left, one 0.5 m block on the right.
    // Each stair is a block from its front edge to the far landing at z = 12.
    for (int i = 0; i < 5; ++i) {
        float h = 0.2f * static_cast<float>(i + 1);
        float front = 3 + 0.5f * static_cast<float>(i);
        Box("Stair", {-3, h / 2, (front + 12) / 2}, {2, h, 12 - front});
    }
    Box("Block", {3, 0.25f, 5}, {2, 0.5f, 4});
    CharacterController* climber = Character({-3, 0, 0});
    CharacterController* blocked = Character({3, 0, 0});
    Settle(climber);
    Settle(blocked);
    Walk(climber, {0, 0, 1}, 2.5f);
    Walk(blocked, {0, 0, 1}, 2.5f);
    EXPECT_NEAR(FeetY(climber), 1.0f + climber->skinWidth, 0.05f);
    EXPECT_GT(climber->transform()->position().z, 5);
    EXPECT_TRUE(climber->isGrounded());
    EXPECT_LT(FeetY(blocked), 0.2f);
    EXPECT_NEAR(blocked->transform()->position().z, 3 - 0.5f - blocked->skinWidth, 0.05f);
    EXPECT_TRUE(blocked->collisionFlags() & CollidedSides);
}

TEST_F(CharacterControllerTest, StopsAtAWallAndSlidesAlongIt) {
    Floor();
    Box("Wall", {0, 1.5f, 3}, {20, 3, 1});
    auto* probe = [&] {
        CharacterController* cc = Character({0, 0, 0});
        return cc->gameObject()->AddComponent<ContactProbe>();
    }();
    auto* cc = probe->GetComponent<CharacterController>();
    Settle(cc);
    // Straight in: stops at the wall (front face z = 2.5, minus radius and skin).
    Walk(cc, {0, 0, 1}, 2);
    float stopZ = 2.5f - cc->radius - cc->skinWidth;
    EXPECT_NEAR(cc->transform()->position().z, stopZ, 0.03f);
    EXPECT_NEAR(cc->transform()->position().x, 0, 1e-3f);
    EXPECT_NEAR(cc->velocity().z, 0, 0.05f);
    EXPECT_TRUE(cc->collisionFlags() & CollidedSides);
    EXPECT_NE(std::find(probe->calls.begin(), probe->calls.end(), "ControllerHit:Wall"), probe->calls.end());
    // At 45 degrees into it: keeps the sideways part of the motion.
    Walk(cc, {1, 0, 1}, 1);
    EXPECT_GT(cc->transform()->position().x, 2.0f);
    EXPECT_NEAR(cc->transform()->position().z, stopZ, 0.03f);
    EXPECT_GT(cc->velocity().x, 2.0f);
}

TEST_F(CharacterControllerTest, ClimbsGentleRampsButNotOnesSteeperThanTheLimit) {
    // Two ramps side by side in one world.
    Floor();
    auto* gentle = Ramp(25, 3);
    gentle->transform()->setPosition(gentle->transform()->position() + Vector3{-4, 0, 0});
    auto* steep = Ramp(60, 3);
    steep->transform()->setPosition(steep->transform()->position() + Vector3{4, 0, 0});
    CharacterController* up = Character({-4, 0, 0});
    CharacterController* stopped = Character({4, 0, 0});
    Settle(up);
    Settle(stopped);
    Walk(up, {0, 0, 1}, 1.5f);
    Walk(stopped, {0, 0, 1}, 1.5f);
    EXPECT_GT(FeetY(up), 1.5f);
    EXPECT_TRUE(up->isGrounded());
    EXPECT_LT(FeetY(stopped), 0.35f);
    EXPECT_LT(stopped->transform()->position().z, 3.2f);
}

TEST_F(CharacterControllerTest, HitsCeilingsAndIgnoresTriggersAndItsOwnLayerRules) {
    Floor();
    Box("Ceiling", {0, 2.6f, 0}, {4, 0.2f, 4});
    auto* zone = Box("Zone", {0, 1, 2}, {4, 2, 1});
    zone->isTrigger = true;
    auto* zoneProbe = zone->gameObject()->AddComponent<ContactProbe>();
    Box("Remote wall", {0, 1, 4}, {4, 2, 0.5f}, Layer::Remote);
    physics_.settings().IgnoreLayerCollision(Layer::Player, Layer::Remote);
    CharacterController* cc = Character({0, 0, 0});
    Settle(cc);
    EXPECT_TRUE(cc->Move({0, 1, 0}) & CollidedAbove);
    EXPECT_NEAR(cc->transform()->position().y + 1, 2.5f - cc->skinWidth, 0.03f);
    Walk(cc, {0, 0, 1}, 2);
    EXPECT_GT(cc->transform()->position().z, 5);  // through the trigger and the ignored layer
    using V = std::vector<std::string>;
    EXPECT_EQ(zoneProbe->calls, (V{"TriggerEnter:Character", "TriggerExit:Character"}));
}

TEST_F(CharacterControllerTest, PushesOutOfOverlapsAndRefusesWhenDisabled) {
    Floor();
    CharacterController* cc = Character({0, 0, 0});
    Settle(cc);
    Box("Crate", {0.6f, 1, 0}, {0.5f, 2, 2});  // appears half inside the capsule
    cc->Move({0, -0.1f, 0});
    EXPECT_LT(cc->transform()->position().x, 0.35f - cc->radius + 0.01f);
    cc->setEnabled(false);
    Vector3 before = cc->transform()->position();
    EXPECT_EQ(cc->Move({1, 0, 0}), CollidedNone);
    EXPECT_EQ(cc->transform()->position(), before);
}

}  // namespace
}  // namespace orva::engine::testing

namespace orva::engine::testing {
namespace {

// Casts made from inside the character's own capsule (ground checks, footsteps) see past it.
TEST_F(CharacterControllerTest, CastsFromInsideTheCapsuleSeeWhatIsBelow) {
    Floor();
    world_.Find("Floor")->setTag("Metal");
    CharacterController* cc = Character({0, 0, 0});
    cc->gameObject()->setTag("Player");
    Settle(cc);
    Vector3 body = cc->transform()->position();
    RaycastHit hit;
    ASSERT_TRUE(physics_.Raycast(body, Vector3::down(), &hit, 5, LayerMask::All));
    EXPECT_EQ(hit.collider->tag(), "Metal");
    ASSERT_TRUE(physics_.SphereCast(body, cc->radius / 2, Vector3::down(), &hit, cc->height / 2 + 0.5f,
                                    LayerMask::All, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->tag(), "Metal");
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
    // From outside, the capsule is hit like anything else.
    ASSERT_TRUE(physics_.Raycast(body + Vector3{0, 0, -3}, Vector3::forward(), &hit, 5, LayerMask::All));
    EXPECT_EQ(hit.collider, cc);
    EXPECT_NEAR(hit.distance, 3 - cc->radius, 0.02f);
}

}  // namespace
}  // namespace orva::engine::testing

namespace orva::engine::testing {
namespace {

// A character's own hit boxes overlap its capsule; once told to ignore them it moves as if they
// were not there, while bullets (casts) still find them.
TEST_F(CharacterControllerTest, IgnoredCollidersNeitherBlockNorPushTheCharacter) {
    Floor();
    CharacterController* cc = Character({0, 0, 0});
    GameObject* chest = world_.CreateGameObject("Chest", cc->transform());
    chest->transform()->setLocalPosition({0, 0.3f, 0.3f});
    auto* hitBox = chest->AddComponent<BoxCollider>();
    hitBox->size = {0.6f, 0.6f, 0.4f};
    physics_.IgnoreCollision(cc, hitBox);
    EXPECT_TRUE(physics_.GetIgnoreCollision(hitBox, cc));
    Settle(cc);
    EXPECT_NEAR(cc->transform()->position().z, 0, 1e-3f);  // not pushed out of its own hit box
    Walk(cc, {0, 0, 1}, 1);
    EXPECT_NEAR(cc->transform()->position().z, 4, 0.1f);
    RaycastHit hit;
    ASSERT_TRUE(physics_.Raycast(chest->transform()->position() + Vector3{0, 0, 3}, Vector3::back(), &hit, 5,
                                 ~(1u << Layer::Player)));  // the capsule is on "Player", the box is not
    EXPECT_EQ(hit.collider, hitBox);

    // Without the rule the overlapping box shoves the capsule away.
    physics_.IgnoreCollision(cc, hitBox, false);
    EXPECT_FALSE(physics_.GetIgnoreCollision(cc, hitBox));
    Vector3 before = cc->transform()->position();
    cc->Move({0, -0.05f, 0});
    EXPECT_GT(Vector3::Distance(cc->transform()->position(), before), 0.1f);
}

TEST_F(CharacterControllerTest, IgnoredPairsOfBodiesPassThroughEachOther) {
    Floor();
    Rigidbody* ball = Ball({0, 1, 0});
    physics_.IgnoreCollision(ball->GetComponent<Collider>(), world_.Find("Floor")->GetComponent<Collider>());
    Rigidbody* other = Ball({2, 1, 0});
    Steps(60);
    EXPECT_LT(ball->transform()->position().y, -2);
    EXPECT_NEAR(other->transform()->position().y, 0.25f, 0.03f);
}

// Spawn points sit on the floor, so a capsule may start touching it or a hair inside it.
TEST_F(CharacterControllerTest, StartingOnOrJustInsideTheFloorStandsOnIt) {
    struct Case {
        const char* name;
        float feetY;
        bool mesh;
        bool simple;
    };
    const Case cases[] = {
        {"box touching", 0, false, false},       {"box 1mm inside", -0.001f, false, false},
        {"box 3mm above", 0.003f, false, false}, {"box touching simple", 0, false, true},
        {"mesh touching", 0, true, false},       {"mesh 1mm inside", -0.001f, true, false},
        {"mesh 3mm above", 0.003f, true, false}, {"mesh touching simple", 0, true, true},
    };
    float x = -15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4;
        // Each case gets its own floor patch under its own character.
        GameObject* floor = world_.CreateGameObject(std::string("Floor ") + c.name);
        if (c.mesh) {
            auto* m = floor->AddComponent<MeshCollider>();
            m->vertices = {{x - 1.5f, 0, -6}, {x + 1.5f, 0, -6}, {x + 1.5f, 0, 6}, {x - 1.5f, 0, 6}};
            m->triangles = {0, 2, 1, 0, 3, 2};
        } else {
            floor->transform()->setPosition({x, -0.5f, 0});
            floor->AddComponent<BoxCollider>()->size = {3, 1, 12};
        }
        CharacterController* cc = Character({x, c.feetY, 0});
        float lowest = FeetY(cc);
        float dt = world_.time().fixedDeltaTime();
        for (int i = 0; i < static_cast<int>(3 / dt); ++i) {
            Vector3 dir = i < static_cast<int>(1.5f / dt) ? Vector3{0, 0, 1} : Vector3{0, 0, -1};
            if (c.simple) {
                cc->SimpleMove(dir * 2);
            } else {
                cc->Move(dir * 2 * dt + Vector3{0, -10 * dt, 0});
            }
            world_.Frame(dt);
            lowest = std::min(lowest, FeetY(cc));
        }
        EXPECT_TRUE(cc->isGrounded());
        EXPECT_GE(lowest, -0.002f);
        EXPECT_NEAR(FeetY(cc), cc->skinWidth, 0.02f);
        EXPECT_NEAR(cc->transform()->position().z, 0, 0.1f);
        cc->gameObject()->SetActive(false);
    }
}

}  // namespace
}  // namespace orva::engine::testing
