// Remote calls run only when declared, and only from a sender with the declared authority: a table of
// (method, object, sender) cases across three peers, each checked on every receiver.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tests/support/NetCluster.h"

using namespace orva;
using namespace orva::net;
using reflect::RpcAuthority;

namespace {

// Counts the calls that reach it, one counter per declared authority.
class Gate : public engine::Component {
  public:
    int owner = 0, master = 0, either = 0, anyone = 0, local = 0;
    void ByOwner() { ++owner; }
    void ByMaster() { ++master; }
    void ByEither() { ++either; }
    void ByAnyone() { ++anyone; }
    void LocalOnly() { ++local; }

    // A name that matches none of the first four falls through to the `local` counter, so a new
    // method needs its own branch here or its cases will read the wrong count.
    int count(const std::string& method) const {
        if (method == "ByOwner") return owner;
        if (method == "ByMaster") return master;
        if (method == "ByEither") return either;
        if (method == "ByAnyone") return anyone;
        return local;
    }
};

// `LocalOnly` is registered with `method` and not `rpc`, so reflection knows it but it carries no
// authority. The table uses it to show that being registered is not enough to be called remotely.
void BindGate() {
    reflect::Register<Gate>("RpcGate")
        .base<engine::Component>()
        .rpc("ByOwner", &Gate::ByOwner, RpcAuthority::Owner)
        .rpc("ByMaster", &Gate::ByMaster, RpcAuthority::Master)
        .rpc("ByEither", &Gate::ByEither, RpcAuthority::OwnerOrMaster)
        .rpc("ByAnyone", &Gate::ByAnyone, RpcAuthority::Anyone)
        .method("LocalOnly", &Gate::LocalOnly);
}

// World 0 is the master (actor 1); world 1 owns the player object (actor 2); world 2 is neither.
enum class Sender { Master = 0, Owner = 1, Other = 2 };

// `applied` is the outcome expected on each of the peers, the sender's own world included, not
// just on the remote ones.
struct Case {
    const char* method;
    bool roomObject;
    Sender sender;
    bool applied;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter, so a failing row reads as "ByOwner on room object from owner" and not as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.method << (c.roomObject ? " on room object" : " on player object") << " from "
        << (c.sender == Sender::Master  ? "master"
            : c.sender == Sender::Owner ? "owner"
                                        : "other");
}

// The first row, traced: a player object is created by world 1 and called from world 1, so each
// peer must count 2 calls and log no refusal. In the second row the call comes from world 0, so
// each peer must count 0 and log one refusal.
const Case kCases[] = {
    {"ByOwner", false, Sender::Owner, true},
    {"ByOwner", false, Sender::Master, false},
    {"ByOwner", false, Sender::Other, false},
    {"ByMaster", false, Sender::Master, true},
    {"ByMaster", false, Sender::Owner, false},
    {"ByMaster", false, Sender::Other, false},
    {"ByEither", false, Sender::Owner, true},
    {"ByEither", false, Sender::Master, true},
    {"ByEither", false, Sender::Other, false},
    {"ByAnyone", false, Sender::Other, true},
    {"LocalOnly", false, Sender::Owner, false},
    {"LocalOnly", false, Sender::Other, false},
    // A room object is controlled by the master, which is therefore its owner.
    {"ByOwner", true, Sender::Master, true},
    {"ByOwner", true, Sender::Owner, false},
    {"ByEither", true, Sender::Other, false},
    {"ByAnyone", true, Sender::Owner, true},
    {"LocalOnly", true, Sender::Master, false},
};

class RpcAuthorityTable : public ::testing::TestWithParam<Case> {
  protected:
    test::NetCluster cluster{{3, 1.0f / 60, {}, 5}};
    std::vector<std::shared_ptr<engine::CaptureSink>> logs;

    void SetUp() override {
        // SetUp runs once for each row of the table, but a function-local static is initialised
        // once per process, so the type is registered a single time.
        static bool bound = (BindGate(), true);
        (void)bound;
        cluster.SetTemplateFactory([](engine::World& w, const std::string& name) -> engine::GameObject* {
            if (name != "RpcGate") return nullptr;
            engine::GameObject* go = w.CreateGameObject("RpcGate");
            go->AddComponent<NetworkView>();
            go->AddComponent<Gate>();
            return go;
        });
        ASSERT_TRUE(cluster.EnterRoom("arena"));
        for (size_t i = 0; i < cluster.size(); ++i) {
            logs.push_back(std::make_shared<engine::CaptureSink>());
            // The sinks are added after the room is entered, so they hold nothing logged during
            // the join. They are pushed in world order, which lets the test read `logs[i]` as the
            // log of world i.
            cluster.world(i).log().AddSink(logs.back());
        }
    }
};

TEST_P(RpcAuthorityTable, ReceiversApplyOrRefuseAlike) {
    const Case& c = GetParam();
    // The creator decides who controls the object: world 0, the master, makes room objects and
    // world 1 makes player objects.
    size_t creator = c.roomObject ? 0 : 1;
    engine::GameObject* go;
    {
        engine::World::Scope scope(cluster.world(creator));
        go = cluster.session(creator).Instantiate("RpcGate", {}, engine::Quaternion::identity(), {},
                                                  c.roomObject);
    }
    ASSERT_NE(go, nullptr);
    int32_t id = go->GetComponent<NetworkView>()->viewId();
    cluster.Settle();

    // The enum values double as world indexes, so reordering `Sender` would change which peer
    // makes the call.
    size_t from = static_cast<size_t>(c.sender);
    NetworkView* view = cluster.session(from).Find(id);
    ASSERT_NE(view, nullptr);
    {
        engine::World::Scope scope(cluster.world(from));
        view->RPC(c.method, RpcTarget::All);
        view->RPC(c.method, RpcTarget::All);  // the second refusal is held back, not logged again
    }
    cluster.Settle();

    for (size_t i = 0; i < cluster.size(); ++i) {
        NetworkView* v = cluster.session(i).Find(id);
        ASSERT_NE(v, nullptr) << i;
        // Two calls were sent, so an accepted case counts 2. A count of 1 would mean that one of
        // them was lost or refused.
        EXPECT_EQ(v->GetComponent<Gate>()->count(c.method), c.applied ? 2 : 0) << "peer " << i;
        size_t warnings = 0;
        for (auto& e : logs[i]->entries())
            if (e.message.find("Refused remote call " + std::string(c.method)) != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, c.applied ? 0u : 1u) << "peer " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RpcAuthorityTable, ::testing::ValuesIn(kCases));

}  // namespace
