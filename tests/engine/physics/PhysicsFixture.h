// PhysicsFixture.h -- a world with helpers that place boxes, spheres and bodies for physics tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SphereCollider.h"

namespace orva::engine::testing {

// Gives physics tests a fresh, quiet World and helpers that build game objects with colliders and
// bodies in it. A test places its objects, changes them through the returned pointers, then
// advances time with Steps, which runs one world frame per fixed time step. ContactProbe, added to
// an object under test, turns its enter, exit and controller hit callbacks into strings that can
// be compared as one ordered list.
class PhysicsFixture : public ::testing::Test {
  protected:
    PhysicsFixture() : world_(Options()), scope_(world_), physics_(PhysicsWorld::Of(world_)) {}

    static WorldOptions Options() {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }

    BoxCollider* Box(const std::string& name, Vector3 position, Vector3 size, int layer = 0) {
        GameObject* go = world_.CreateGameObject(name);
        go->setLayer(layer);
        go->transform()->setPosition(position);
        auto* box = go->AddComponent<BoxCollider>();
        box->size = size;
        return box;
    }

    // A ramp of the given slope (degrees) rising towards +z, its foot at z = footZ on the floor y = 0.
    BoxCollider* Ramp(float slopeDeg, float footZ, float length = 10) {
        float rad = slopeDeg * Mathf::Deg2Rad;
        float thickness = 0.5f;
        GameObject* go = world_.CreateGameObject("Ramp");
        // Centre chosen so the top face passes through (footZ, 0).
        Vector3 up{0, std::cos(rad), -std::sin(rad)};
        Vector3 along{0, std::sin(rad), std::cos(rad)};
        // Starts at the foot, goes half the length up the slope and half the thickness down into
        // the slab. For 30 degrees and length 10 the centre is y = 5 * 0.5 - 0.25 * 0.866 = 2.28,
        // z = footZ + 4.33 + 0.125.
        go->transform()->setPosition(Vector3{0, 0, footZ} + along * (length / 2) - up * (thickness / 2));
        go->transform()->setRotation(Quaternion::Euler(-slopeDeg, 0, 0));
        auto* box = go->AddComponent<BoxCollider>();
        box->size = {6, thickness, length};
        return box;
    }

    Rigidbody* Ball(Vector3 position, float radius = 0.25f) {
        GameObject* go = world_.CreateGameObject("Ball");
        go->transform()->setPosition(position);
        go->AddComponent<SphereCollider>()->radius = radius;
        return go->AddComponent<Rigidbody>();
    }

    void Floor() { Box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }

    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) world_.Frame(world_.time().fixedDeltaTime());
    }

    // Must stay declared before scope_ and physics_: members are initialised in declaration order
    // and both are built from it.
    World world_;
    World::Scope scope_;
    PhysicsWorld& physics_;
};

// Records every contact callback it receives as "Kind:otherName".
class ContactProbe : public Component, public PhysicsListener {
  public:
    std::vector<std::string> calls;
    void OnTriggerEnter(Collider* o) override { calls.push_back("TriggerEnter:" + o->name()); }
    // Counted instead of recorded, so the number of steps spent inside a trigger does not change
    // calls.
    void OnTriggerStay(Collider*) override { ++stays; }
    void OnTriggerExit(Collider* o) override { calls.push_back("TriggerExit:" + o->name()); }
    void OnCollisionEnter(const Collision& c) override {
        calls.push_back("CollisionEnter:" + c.collider->name());
        // Calling front() on an empty list is undefined, so an event without contacts stores a
        // default point. A later enter overwrites these three values; an exit leaves them alone.
        firstContact = c.contacts.empty() ? ContactPoint{} : c.contacts.front();
        enterSpeed = c.relativeVelocity.magnitude();
        otherBody = c.rigidbody;
    }
    void OnCollisionExit(const Collision& c) override {
        calls.push_back("CollisionExit:" + c.collider->name());
    }
    void OnControllerColliderHit(const ControllerColliderHit& h) override {
        calls.push_back("ControllerHit:" + h.collider->name());
    }
    int stays = 0;
    ContactPoint firstContact;
    float enterSpeed = 0;
    Rigidbody* otherBody = nullptr;
};

}  // namespace orva::engine::testing
