// Multi-client scenarios on the relay, each run on a clean network and on a slow, lossy one.
#include <gtest/gtest.h>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// One network the scenarios run on. The name becomes the last part of the test's name, and the
// conditions apply to each client the rig connects.
struct Net {
    const char* name;
    LinkConditions conditions;
};

// GoogleTest finds this overload through the type's namespace and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Net& n, std::ostream* os) {
    *os << n.name;
}

// The fixture is built anew for each test and each network, so no room, client or actor number
// carries over from one scenario to the next.
class Scenario : public ::testing::TestWithParam<Net> {
  protected:
    RoomRig rig{GetParam().conditions};

    void TearDown() override {
        // The lossy run really did lose reliable datagrams and resend them.
        if (GetParam().conditions.lossPercent > 0) {
            // This also binds new scenarios: one with so little reliable traffic that nothing
            // needs resending fails here on the lossy network.
            EXPECT_GT(rig.net.counters().retransmitted, 0u);
        }
    }

    // Creates a room with the first client and joins every other one to it.
    void roomOf(std::vector<std::string> nicks, RoomOptions options = {}) {
        // Clients are added in the order of nicks and then join one at a time, each waiting for
        // the one before. Client i therefore becomes actor i + 1, and the tests rely on that:
        // client 2 is actor 3.
        for (auto& n : nicks) rig.add(n);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(rig.client(0).createRoom("arena", options));
        ASSERT_TRUE(rig.runUntil([&] { return rig.client(0).inRoom(); }));
        for (size_t i = 1; i < nicks.size(); ++i) {
            ASSERT_TRUE(rig.client(i).joinRoom("arena"));
            ASSERT_TRUE(rig.runUntil([&] { return rig.client(i).inRoom(); }));
        }
        // inRoom() speaks for the joining client alone; settling gives the others time to hear of
        // the last arrival.
        rig.settle();
    }

    std::vector<std::string> actorsSeenBy(size_t i) {
        std::vector<std::string> out;
        // Gives entries such as "2:bob", in the order players() returns them, and the comparisons
        // depend on that order.
        for (auto* p : rig.client(i).players())
            out.push_back(std::to_string(p->actorNumber) + ":" + p->nickName);
        return out;
    }
};

TEST_P(Scenario, MasterHandsOverToLowestActorWhenMasterLeaves) {
    roomOf({"ann", "bob", "cid"});
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.client(i).room()->masterActor, 1);
    ASSERT_TRUE(rig.client(0).leaveRoom());
    rig.settle();
    // Actor 1 is gone, so 2 is the lowest number left. Counting the line checks that each
    // remaining client is told of the change once.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(rig.client(i).room()->masterActor, 2);
        EXPECT_EQ(rig.probe(i).count("master 2"), 1);
        EXPECT_EQ(actorsSeenBy(i), (std::vector<std::string>{"2:bob", "3:cid"}));
    }
    EXPECT_TRUE(rig.client(1).isMasterClient());
    EXPECT_FALSE(rig.client(2).isMasterClient());
    // A disconnect hands over the same way.
    rig.client(1).disconnect();
    rig.settle();
    EXPECT_TRUE(rig.probe(1).has("disconnected 0"));  // Ok: the client asked for it
    EXPECT_EQ(rig.client(2).room()->masterActor, 3);
    EXPECT_TRUE(rig.client(2).isMasterClient());
}

// The joiner should get what is still buffered at that moment. Buffered calls go with the player
// who sent them, whoever owns the object they were made on.
TEST_P(Scenario, LaterJoinerGetsBufferedCallsInOrderAndNoneOfALeaver) {
    roomOf({"ann", "bob"});
    RoomClient& ann = rig.client(0);
    RoomClient& bob = rig.client(1);
    int32_t annView = ann.allocateViewId();
    ASSERT_TRUE(ann.instantiate(annView, "Player", {1, 2, 3}, {}, {Value("ann")}));
    int32_t bobView = bob.allocateViewId();
    ASSERT_TRUE(bob.instantiate(bobView, "Player", {}, {}));
    rig.settle();
    // The argument is the loop index, so the order of replay can be read from the values 0 to 4.
    for (int i = 0; i < 5; ++i) ann.rpc(annView, "SyncDamage", {Value(int32_t(i))}, RpcTarget::AllBuffered);
    bob.rpc(annView, "SyncDamage", {Value(int32_t(100))},
            RpcTarget::AllBuffered);  // bob's call on ann's object
    bob.rpc(bobView, "FireSync", {}, RpcTarget::OthersBuffered);
    // Sent to everyone present but not buffered, so it must not show up for cid.
    ann.rpc(annView, "NotKept", {}, RpcTarget::All);
    rig.settle();
    bob.leaveRoom();
    rig.settle();

    rig.add("cid");
    ASSERT_TRUE(rig.client(2).joinRoom("arena"));
    rig.settle();
    Probe& cid = rig.probe(2);
    EXPECT_TRUE(cid.has("instantiate " + std::to_string(annView) + " Player owner 1"));
    EXPECT_FALSE(cid.hasPrefix("instantiate " + std::to_string(bobView)));
    std::vector<int32_t> args;
    for (auto& r : cid.rpcs) {
        // Had bob's buffered call on ann's object outlived him, it would appear here with sender 2
        // and a sixth argument, 100.
        EXPECT_EQ(r.sender, 1) << r.method;
        EXPECT_EQ(r.method, "SyncDamage");
        args.push_back(r.args.at(0).asInt());
    }
    EXPECT_EQ(args, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_P(Scenario, PropertyChangesReachEveryMemberOnceAndStaleWritesAreRefused) {
    roomOf({"ann", "bob", "cid"});
    ASSERT_TRUE(rig.client(1).setRoomProperties({{"Team1Score", Value(int32_t(1))}}));
    ASSERT_TRUE(rig.client(2).setLocalPlayerProperties({{"Kills", Value(int32_t(3))}}));
    rig.settle();
    for (size_t i = 0; i < 3; ++i) {
        // The loop includes the writer, which gets its own change back through the same callback,
        // once like the others.
        EXPECT_EQ(rig.probe(i).count("room props {Team1Score: 1}"), 1) << i;
        EXPECT_EQ(rig.probe(i).count("player props 3 {Kills: 3}"), 1) << i;
        EXPECT_EQ(rig.client(i).player(3)->customProperties.at("Kills"), Value(int32_t(3)));
    }
    // Two writers read 1 and both try to make it 2: exactly one wins.
    ValueTable expected{{"Team1Score", Value(int32_t(1))}};
    // Both writes go out before the rig steps, so each carries the expected value 1. Whichever the
    // relay handles first sets 2, and the other then fails because 2 is not 1.
    rig.client(0).setRoomProperties({{"Team1Score", Value(int32_t(2))}}, expected);
    rig.client(1).setRoomProperties({{"Team1Score", Value(int32_t(2))}}, expected);
    rig.settle();
    // Which of the two loses depends on the order of arrival, so the refusals of both are added
    // up.
    int refused = rig.probe(0).count("failed SetProperties 7") + rig.probe(1).count("failed SetProperties 7");
    EXPECT_EQ(refused, 1);
    for (size_t i = 0; i < 3; ++i) {
        // One line per client shows that the refused write was not announced as a second change.
        EXPECT_EQ(rig.probe(i).count("room props {Team1Score: 2}"), 1) << i;
        EXPECT_EQ(rig.client(i).room()->customProperties.at("Team1Score"), Value(int32_t(2)));
    }
    // A null removes the key everywhere.
    rig.client(2).setRoomProperties({{"Team1Score", Value()}});
    rig.settle();
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(rig.client(i).room()->customProperties.count("Team1Score"));
}

TEST_P(Scenario, RandomJoinHonoursExpectedPropertiesAndRefusalsCarryReasons) {
    for (auto n : {"tdm", "ctf", "p1", "p2"}) rig.add(n);
    RoomOptions tdm;
    tdm.maxPlayers = 2;
    tdm.lobbyKeys = {"GameMode"};
    tdm.customProperties = {{"GameMode", Value("TDM")}};
    // Copying tdm carries over lobbyKeys, so GameMode is a lobby key of both rooms and the two
    // differ in mode and size.
    RoomOptions ctf = tdm;
    ctf.maxPlayers = 8;
    ctf.customProperties = {{"GameMode", Value("CTF")}};
    rig.client(0).createRoom("R-tdm", tdm);
    rig.client(1).createRoom("R-ctf", ctf);
    rig.settle();
    // Each creator takes a seat, so the rooms stand at 1 of 2 and 1 of 8. Both have space, and the
    // mode alone decides which one p1 gets.
    rig.client(2).joinRandomRoom({{"GameMode", Value("CTF")}});
    rig.settle();
    ASSERT_TRUE(rig.client(2).inRoom());
    EXPECT_EQ(rig.client(2).room()->name, "R-ctf");

    rig.client(3).joinRandomRoom({{"GameMode", Value("DM")}});
    rig.settle();
    EXPECT_TRUE(rig.probe(3).has("random failed " + std::to_string(int(ErrorCode::NoMatchFound))));

    rig.client(3).joinRoom("R-tdm");  // fills it
    rig.settle();
    // p3 is client 4 and finds R-tdm at 2 of 2, filled by its creator and p2.
    rig.add("p3");
    rig.client(4).joinRoom("R-tdm");
    rig.settle();
    EXPECT_TRUE(rig.probe(4).has("join failed " + std::to_string(int(ErrorCode::GameFull))));
    // A TDM room exists but is full. A random join passes over it and reports that nothing
    // matched, whereas joining by name reports the full room.
    rig.client(4).joinRandomRoom({{"GameMode", Value("TDM")}});
    rig.settle();
    EXPECT_TRUE(rig.probe(4).has("random failed " + std::to_string(int(ErrorCode::NoMatchFound))));

    // R-ctf holds 2 of 8 players, so the refusal that follows comes from the closed flag and not
    // from a lack of seats.
    rig.client(1).setRoomOpen(false);
    rig.settle();
    rig.client(4).joinRoom("R-ctf");
    rig.settle();
    EXPECT_TRUE(rig.probe(4).has("join failed " + std::to_string(int(ErrorCode::GameClosed))));
    rig.client(4).joinRoom("missing");
    rig.settle();
    EXPECT_TRUE(rig.probe(4).has("join failed " + std::to_string(int(ErrorCode::GameNotFound))));
    rig.client(4).createRoom("R-tdm", {});
    rig.settle();
    EXPECT_TRUE(rig.probe(4).has("create failed " + std::to_string(int(ErrorCode::GameExists))));
    EXPECT_FALSE(rig.client(4).inRoom());
    // After all these refusals the client is still connected and ready for another attempt, not
    // stuck halfway into a join.
    EXPECT_EQ(rig.client(4).state(), ClientState::ConnectedToMaster);
}

TEST_P(Scenario, LeavingCleansUpThePlayersObjects) {
    roomOf({"ann", "bob", "cid"});
    RoomClient& bob = rig.client(1);
    int32_t v1 = bob.allocateViewId();
    bob.instantiate(v1, "Player", {}, {});
    int32_t v2 = bob.allocateViewId();
    ASSERT_NE(v1, v2);
    bob.instantiate(v2, "Grenade", {}, {});
    // Passing true here and again as the last argument of instantiate makes this a room object. It
    // has owner 0, which is no player's number, so it does not go when a player leaves.
    int32_t roomView = rig.client(0).allocateViewId(true);
    rig.client(0).instantiate(roomView, "FlagManager", {}, {}, {}, true);
    rig.settle();
    EXPECT_EQ(rig.client(2).ownerOf(v1), 2);
    EXPECT_EQ(rig.client(2).ownerOf(roomView), 0);
    bob.leaveRoom();
    rig.settle();
    for (size_t i : {0u, 2u}) {
        Probe& p = rig.probe(i);
        EXPECT_EQ(p.count("destroy " + std::to_string(v1)), 1);
        EXPECT_EQ(p.count("destroy " + std::to_string(v2)), 1);
        // ownerOf gives -1 for an object the client no longer knows, as distinct from 0 for one
        // the room owns.
        EXPECT_EQ(rig.client(i).ownerOf(v1), -1);
        EXPECT_EQ(rig.client(i).ownerOf(roomView), 0);  // the room's objects stay
    }
    // The master's room object passes to the next master along with the role.
    rig.client(0).leaveRoom();
    rig.settle();
    EXPECT_TRUE(rig.client(2).isMine(roomView));
}

TEST_P(Scenario, KickEventReachesOnlyItsTargetWhichLeaves) {
    roomOf({"ann", "bob", "cid"});
    rig.probe(2).onEventHook = [&](int32_t code, int32_t) {
        // Leaves from within the event callback, while the rig is servicing this client. The
        // inRoom() check keeps a repeated event from asking to leave again.
        if (code == 101 && rig.client(2).inRoom()) rig.client(2).leaveRoom(true);
    };
    RaiseEventOptions toCid;
    // Names an actor number, not a client index: actor 3 is client 2, cid.
    toCid.targetActors = {3};
    ASSERT_TRUE(rig.client(0).raiseEvent(101, Value(), toCid));
    rig.settle();
    EXPECT_EQ(rig.probe(2).count("event 101 from 1 null"), 1);
    EXPECT_FALSE(rig.probe(1).hasPrefix("event 101"));
    EXPECT_FALSE(rig.probe(0).hasPrefix("event 101"));
    EXPECT_FALSE(rig.client(2).inRoom());
    EXPECT_TRUE(rig.probe(2).has("left"));
    // roomOf was given default options, so although cid left with true, the others no longer list
    // it as a player.
    for (size_t i : {0u, 1u}) EXPECT_EQ(actorsSeenBy(i), (std::vector<std::string>{"1:ann", "2:bob"}));
}

TEST_P(Scenario, OnlyOwnersStreamAndOnlyOwnerOrMasterDestroy) {
    roomOf({"ann", "bob", "cid"});
    RoomClient& bob = rig.client(1);
    int32_t view = bob.allocateViewId();
    bob.instantiate(view, "Player", {}, {});
    rig.settle();
    // Three clients and one owner: bob's update is accepted, cid's is turned down by cid's own
    // client, so no {9} may turn up in anyone's states.
    EXPECT_TRUE(bob.sendState(view, Bytes{1, 2, 3}));
    EXPECT_FALSE(rig.client(2).sendState(view, Bytes{9}));  // refused before it leaves
    rig.settle();
    // The unreliable stream may lose an update under loss; what arrives is bob's.
    for (size_t i : {0u, 2u})
        for (auto& [v, data] : rig.probe(i).states) EXPECT_EQ(data, (Bytes{1, 2, 3}));
    EXPECT_FALSE(rig.client(2).destroy(view));  // the relay refuses it too; see the trust tests
    EXPECT_EQ(rig.client(2).ownerOf(view), 2);
    rig.client(0).destroy(view);  // the master may
    rig.settle();
    // The owner is told as well when the master destroys its object.
    EXPECT_EQ(rig.probe(1).count("destroy " + std::to_string(view)), 1);
    EXPECT_EQ(rig.probe(2).count("destroy " + std::to_string(view)), 1);
}

// Each scenario runs once per entry. The last argument names the runs, and GoogleTest needs those
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Networks, Scenario,
                         ::testing::Values(Net{"Clean", {}}, Net{"Lossy", {100, 30, 5, 5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
