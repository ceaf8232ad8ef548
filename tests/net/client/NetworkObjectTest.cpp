// Networked objects across worlds: instantiation from templates, remote calls by method name dispatched
// through the reflection registry, streamed state with the smoother, destruction, on clean and lossy links.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "net/client/PositionSmoother.h"
#include "net/client/RotationSmoother.h"
#include "tests/support/NetCluster.h"

using namespace orva;
using namespace orva::net;
using orva::engine::Quaternion;
using orva::engine::Vector3;

namespace {

// A networked test character: counts hits by name-addressed calls and streams its transform.
class Mover : public engine::Component, public StreamObserver {
  public:
    std::vector<int32_t> hits;
    // Runs parallel to hits as long as Hit arrives as a remote call. A direct local call adds a
    // hit but no sender, and the indexes would then drift apart.
    std::vector<int32_t> senders;
    PositionSmoother position;
    RotationSmoother rotation;

    void Hit(int32_t amount) {
        hits.push_back(amount);
        if (auto* s = NetworkSession::Current())
            if (auto* rpc = s->currentRpc()) senders.push_back(rpc->sender);
    }
    void OnWriteState(StateStreamWriter& stream) override {
        // Position is written before rotation, and OnReadState must read them in the same order.
        position.Write(stream, transform()->localPosition(), 0.1f);
        rotation.Write(stream, transform()->localRotation());
    }
    void OnReadState(StateStreamReader& stream, const StreamInfo&) override {
        // Rotation follows position in the stream, so it is read only once position has been read
        // successfully.
        if (position.Read(stream, world().time().realtimeSinceStartup())) rotation.Read(stream);
    }
    void Update() override {
        auto* view = GetComponent<NetworkView>();
        // The owner's transform is the source of the stream and is moved by the test itself;
        // smoothing applies to the copies on other peers.
        if (!view || view->isMine()) return;
        float dt = world().time().deltaTime();
        transform()->setLocalPosition(
            position.Next(transform()->localPosition(), dt, world().time().realtimeSinceStartup()));
        transform()->setLocalRotation(rotation.Next(transform()->localRotation(), dt));
    }
};

// Makes Hit callable by its name as a string. Anyone authority is needed because the tests also
// call it from a peer that does not own the object.
ORVA_REGISTER {
    reflect::Register<Mover>("Mover").base<engine::Component>().rpc("Hit", &Mover::Hit,
                                                                    reflect::RpcAuthority::Anyone);
}

struct Link {
    const char* name;
    LinkConditions conditions;
};
// gtest finds this by argument lookup and prints the link's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const Link& l, std::ostream* os) {
    *os << l.name;
}

class NetworkObjects : public ::testing::TestWithParam<Link> {
  protected:
    // Three worlds with indexes 0 to 2, so a world added later has index 3. World i acts as actor
    // i + 1.
    test::NetCluster cluster{{3, 1.0f / 60, GetParam().conditions, 5}};

    void SetUp() override {
        cluster.SetTemplateFactory([](engine::World& w, const std::string& name) -> engine::GameObject* {
            // An unknown template gives null, which Instantiate is expected to hand back to its
            // caller.
            if (name != "Mover") return nullptr;
            engine::GameObject* go = w.CreateGameObject("Mover");
            go->AddComponent<NetworkView>();
            go->AddComponent<Mover>();
            return go;
        });
        ASSERT_TRUE(cluster.EnterRoom("arena"));
    }

    // Returns null both when the view is unknown in that world and when its object has no Mover,
    // so callers check before use.
    Mover* moverIn(size_t world, int32_t viewId) {
        NetworkView* v = cluster.session(world).Find(viewId);
        return v ? v->GetComponent<Mover>() : nullptr;
    }
};

TEST_P(NetworkObjects, InstantiatedObjectExistsOnEveryPeerWithOneOwner) {
    engine::World::Scope scope(cluster.world(1));
    engine::GameObject* go =
        cluster.session(1).Instantiate("Mover", {1, 0, 2}, Quaternion::identity(), {Value("red")});
    ASSERT_NE(go, nullptr);
    int32_t id = go->GetComponent<NetworkView>()->viewId();
    // World 1 is actor 2, and its first view id is one past 2 * kViewsPerActor. Ids are spaced by
    // actor, so peers can create objects without agreeing on numbers first.
    EXPECT_EQ(id, 2 * kViewsPerActor + 1);
    cluster.Settle();
    for (size_t i = 0; i < cluster.size(); ++i) {
        NetworkView* v = cluster.session(i).Find(id);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->ownerActor(), 2);
        // Every peer names actor 2 as the owner, but only world 1 may regard the object as its
        // own.
        EXPECT_EQ(v->isMine(), i == 1) << i;
        EXPECT_EQ(v->instantiationData(), (ValueArray{Value("red")}));
        EXPECT_EQ(v->transform()->position(), (Vector3{1, 0, 2}));
    }
    EXPECT_EQ(cluster.session(0).Instantiate("NoSuchTemplate", {}, {}), nullptr);
}

TEST_P(NetworkObjects, RemoteCallsRunByNameOnEveryPeerAndReplayToALaterJoiner) {
    engine::GameObject* go = cluster.session(0).Instantiate("Mover", {}, Quaternion::identity());
    int32_t id = go->GetComponent<NetworkView>()->viewId();
    cluster.Settle();
    NetworkView* onPeer2 = cluster.session(2).Find(id);
    ASSERT_NE(onPeer2, nullptr);
    go->GetComponent<NetworkView>()->RPC("Hit", RpcTarget::AllBuffered, {Value(int32_t(10))});
    onPeer2->RPC("Hit", RpcTarget::AllBuffered, {Value(int32_t(20))});
    // Others skips the calling peer and is not buffered, so 30 must be missing on peer 2 and for a
    // later joiner.
    onPeer2->RPC("Hit", RpcTarget::Others, {Value(int32_t(30))});
    // An unknown method and an argument of the wrong type must add no hits; the expected set below
    // holds just 10, 20 and 30.
    onPeer2->RPC("NoSuchMethod", RpcTarget::All, {});
    onPeer2->RPC("Hit", RpcTarget::All, {Value("wrong type")});
    cluster.Settle();
    // Calls from different peers meet at the relay; every peer then runs them in the relay's order.
    ASSERT_NE(moverIn(0, id), nullptr);
    // World 0 receives all three calls, so its order serves as the reference. If it is {20, 10,
    // 30}, then withoutOthers is {20, 10}.
    std::vector<int32_t> order = moverIn(0, id)->hits, withoutOthers;
    for (int32_t h : order)
        if (h != 30) withoutOthers.push_back(h);
    // Compared as a multiset because the link decides which peer's call reaches the relay first.
    EXPECT_EQ(std::multiset<int32_t>(order.begin(), order.end()), (std::multiset<int32_t>{10, 20, 30}));
    for (size_t i = 0; i < 3; ++i) {
        auto* m = moverIn(i, id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->hits, i == 2 ? withoutOthers : order) << i;
        // Call 10 was made in world 0, which is actor 1; 20 and 30 came from world 2, which is
        // actor 3.
        for (size_t k = 0; k < m->hits.size(); ++k) EXPECT_EQ(m->senders[k], m->hits[k] == 10 ? 1 : 3);
    }
    cluster.AddWorld();
    cluster.client(3).joinRoom("arena");
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(3).inRoom(); }));
    cluster.Settle();
    ASSERT_NE(moverIn(3, id), nullptr);
    // The joiner gets the buffered calls in the order the others ran them, without 30.
    EXPECT_EQ(moverIn(3, id)->hits, withoutOthers);
}

TEST_P(NetworkObjects, CopiesFollowTheOwnersStreamedTransform) {
    engine::GameObject* go = cluster.session(0).Instantiate("Mover", {}, Quaternion::identity());
    int32_t id = go->GetComponent<NetworkView>()->viewId();
    cluster.Settle();
    Quaternion turned = Quaternion::Euler(0, 90, 0);
    for (int f = 0; f < 120; ++f) {
        // The last frame has f = 119, so the owner stops at 119 * 0.05 = 5.95, the value the
        // copies are checked against.
        go->transform()->setLocalPosition({f * 0.05f, 0, 0});
        go->transform()->setLocalRotation(turned);
        cluster.Step();
    }
    cluster.Step(120);  // the owner has stopped; copies catch up
    for (size_t i : {1u, 2u}) {
        engine::Transform* t = cluster.session(i).Find(id)->transform();
        EXPECT_NEAR(t->localPosition().x, 119 * 0.05f, 0.05f) << i;
        EXPECT_LT(Quaternion::Angle(t->localRotation(), turned), 1.0f) << i;
    }
}

TEST_P(NetworkObjects, DestroyAndLeaveRemoveObjectsEverywhere) {
    engine::GameObject* a = cluster.session(2).Instantiate("Mover", {}, Quaternion::identity());
    // Two objects from the same owner: a is destroyed explicitly, while b has to vanish when its
    // owner leaves.
    engine::GameObject* b = cluster.session(2).Instantiate("Mover", {}, Quaternion::identity());
    // The ids are copied now because the object pointers cannot be used after destruction.
    int32_t ida = a->GetComponent<NetworkView>()->viewId(), idb = b->GetComponent<NetworkView>()->viewId();
    cluster.Settle();
    EXPECT_FALSE(cluster.session(1).Destroy(cluster.session(1).Find(ida)->gameObject()));  // not its object
    EXPECT_TRUE(cluster.session(2).Destroy(a));
    cluster.Settle();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cluster.session(i).Find(ida), nullptr) << i;
    cluster.client(2).leaveRoom();
    cluster.Settle();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cluster.session(i).Find(idb), nullptr) << i;
    // Looks for the components themselves, as an object could lose its view registration and still
    // linger in the world.
    EXPECT_TRUE(cluster.world(0).FindObjectsOfType<Mover>().empty());
}

// Runs each test above on both links. The last argument names the runs, and gtest requires such
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Links, NetworkObjects,
                         ::testing::Values(Link{"Clean", {}}, Link{"Lossy", {100, 30, 5, 5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
