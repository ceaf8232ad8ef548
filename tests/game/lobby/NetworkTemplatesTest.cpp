// Networked objects built from content templates by name on every peer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "game/core/NetworkSetup.h"
#include "tests/support/NetCluster.h"
#include "tests/support/TempDir.h"

using namespace orva;

namespace {

// Counts the calls it receives, which makes the template's starting value and the remote call
// visible in one number.
class Beacon : public engine::Component {
  public:
    int Pings = 0;
    void Ping() { ++Pings; }
};

// Pings is registered as a field so that the template can set it. Ping is open to anyone because
// the call comes from client 1, while client 0 created the room.
ORVA_REGISTER {
    reflect::Register<Beacon>("Beacon")
        .base<engine::Component>()
        .field("Pings", &Beacon::Pings)
        .rpc("Ping", &Beacon::Ping, reflect::RpcAuthority::Anyone);
}

TEST(NetworkTemplates, InstantiateByTemplateNameOnEveryPeer) {
    const test::TempDir root("orva-net-templates");
    std::filesystem::create_directories(root / "templates");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before a world reads it.
    std::ofstream(root / "templates" / "Beacon.json")
        << R"({"object": {"name": "Beacon", "components": [{"type": "NetworkView"}, {"type": "Beacon", "fields": {"Pings": 1}}]}})";
    test::NetCluster cluster;
    // Each world needs its own content root, because a peer builds its copy from the template name
    // and not from a sent object.
    for (size_t i = 0; i < cluster.size(); ++i) {
        engine::Assets::Of(cluster.world(i)).SetContentRoot(root.path());
        game::UseTemplateAssets(cluster.world(i));
    }
    cluster.client(0).createRoom("arena", {});
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(0).inRoom(); }));
    cluster.client(1).joinRoom("arena");
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(1).inRoom(); }));

    engine::GameObject* go = nullptr;
    {
        engine::World::Scope scope(cluster.world(1));
        go = cluster.session(1).Instantiate("Beacon", {3, 0, 0}, engine::Quaternion::identity());
    }
    ASSERT_NE(go, nullptr);
    auto* view = go->GetComponent<net::NetworkView>();
    view->RPC("Ping", net::RpcTarget::All);
    cluster.Settle();
    for (size_t i = 0; i < cluster.size(); ++i) {
        // The view id is the same on every peer, so it finds each world's own copy of the object.
        net::NetworkView* v = cluster.session(i).Find(view->viewId());
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->GetComponent<Beacon>()->Pings, 2) << i;  // the template's 1, then the call
        EXPECT_EQ(v->transform()->position(), (engine::Vector3{3, 0, 0}));
        EXPECT_EQ(v->templateName(), "Beacon");
    }
}

}  // namespace
