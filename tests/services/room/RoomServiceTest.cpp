// Lobby, friends, time, queue pause, inactive players, room lifetime and offline mode.
#include <gtest/gtest.h>

#include "services/room/LocalRoomRelay.h"
#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

// The watcher stays in the lobby as client 0 while ann and bob, clients 1 and 2, each open a room.
// It should see the visible room alone, while the statistics count both.
TEST(Lobby, ListsVisibleRoomsWithLobbyKeysAndKeepsStatistics) {
    RoomRig rig;
    RoomClient& watcher = rig.add("watcher");
    watcher.joinLobby();
    rig.settle();
    ASSERT_TRUE(watcher.inLobby());
    RoomOptions listed;
    listed.maxPlayers = 4;
    listed.lobbyKeys = {"GameMode", "MaxPing"};
    // Three properties are set but two are named in lobbyKeys, so Secret must not reach the lobby.
    listed.customProperties = {
        {"GameMode", Value("TDM")}, {"MaxPing", Value(int32_t(300))}, {"Secret", Value("x")}};
    rig.add("ann").createRoom("shown", listed);
    RoomOptions hidden;
    hidden.isVisible = false;
    rig.add("bob").createRoom("hidden", hidden);
    rig.settle();
    ASSERT_EQ(watcher.roomList().size(), 1u);
    const RoomInfo& info = watcher.roomList().at("shown");
    EXPECT_EQ(info.playerCount, 1);
    EXPECT_EQ(info.maxPlayers, 4);
    EXPECT_EQ(info.customProperties.size(), 2u);  // lobby keys only
    EXPECT_EQ(info.customProperties.at("GameMode"), Value("TDM"));
    LobbyStatistics s = watcher.lobbyStatistics();
    // The hidden room counts here although it is not listed. Three players are connected: ann and
    // bob in rooms, the watcher in the lobby.
    EXPECT_EQ(s.rooms, 2);
    EXPECT_EQ(s.players, 3);
    EXPECT_EQ(s.playersInRooms, 2);
    EXPECT_EQ(s.playersInLobby, 1);

    rig.client(1).setRoomProperties({{"GameMode", Value("CTF")}});
    rig.settle();
    EXPECT_EQ(watcher.roomList().at("shown").customProperties.at("GameMode"), Value("CTF"));
    // ann was alone in the room, so it closes when she leaves. The watcher gets a removal line,
    // and the hidden room is the one still counted.
    rig.client(1).leaveRoom();
    rig.settle();
    EXPECT_TRUE(watcher.roomList().empty());
    EXPECT_TRUE(rig.probe(0).has("list shown removed"));
    EXPECT_EQ(watcher.lobbyStatistics().rooms, 1);
}

TEST(Friends, ReportOnlineStateAndRoom) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.add("bob");
    RoomClient& cid = rig.add("cid");
    rig.settle();
    // zed was never added to the rig, so the relay has to answer for a user it does not know, and
    // reports it offline.
    cid.findFriends({"ann", "bob", "zed"});
    rig.settle();
    EXPECT_TRUE(rig.probe(2).has("friend ann online arena"));
    // The trailing space is what the probe writes before an empty room name: bob is online but in
    // no room.
    EXPECT_TRUE(rig.probe(2).has("friend bob online "));
    EXPECT_TRUE(rig.probe(2).has("friend zed offline "));
}

TEST(Time, PingAndServerTimeAgreeAcrossClients) {
    // The delay of 60 ms applies each way, which is why the ping is expected near 120. The
    // tolerance of 20 leaves space for one 16 ms frame.
    LinkConditions slow{60, 0, 0, 0, 0};
    RoomRig rig(slow);
    RoomClient& a = rig.add("a");
    // b connects about half a second after a, so the two clocks have to agree although they were
    // first set at different moments.
    rig.run(500);
    RoomClient& b = rig.add("b");
    rig.run(3000);
    EXPECT_NEAR(a.pingMs(), 120, 20);
    EXPECT_NEAR(b.pingMs(), 120, 20);
    // Both estimate the relay's clock to within a frame of each other.
    EXPECT_NEAR(static_cast<double>(a.serverTimeMs()), static_cast<double>(b.serverTimeMs()), 20);
}

TEST(Queue, PausedClientKeepsMessagesInOrderUntilResumed) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.settle();
    rig.add("bob").joinRoom("arena");
    rig.settle();
    RoomClient& bob = rig.client(1);
    bob.setMessageQueueRunning(false);
    // Three separate writes to the same key: the paused client must later see all three, not just
    // the final value.
    for (int i = 0; i < 3; ++i) rig.client(0).setRoomProperties({{"n", Value(int32_t(i))}});
    rig.settle();
    EXPECT_FALSE(rig.probe(1).hasPrefix("room props"));
    bob.setMessageQueueRunning(true);
    // A single step is enough to hand over the whole backlog, which shows that the messages had
    // already arrived and were waiting in the client.
    rig.step();
    std::vector<std::string> props;
    for (auto& l : rig.probe(1).lines)
        if (l.rfind("room props", 0) == 0) props.push_back(l);
    EXPECT_EQ(props,
              (std::vector<std::string>{"room props {n: 0}", "room props {n: 1}", "room props {n: 2}"}));
}

TEST(Room, InactivePlayerKeepsObjectsUntilItsTimeRunsOut) {
    RoomRig rig;
    RoomOptions o;
    o.playerTtlMs = 1000;
    rig.add("ann").createRoom("arena", o);
    rig.settle();
    RoomClient& bob = rig.add("bob");
    bob.joinRoom("arena");
    rig.settle();
    int32_t view = bob.allocateViewId();
    bob.instantiate(view, "Player", {}, {});
    rig.settle();
    // Passing true leaves the player in the room as inactive for up to playerTtlMs instead of
    // removing it at once.
    bob.leaveRoom(true);
    // 300 ms rounds up to 304, well within the 1000 ms. The later run of 1200 brings the total to
    // 1504, past the limit, so the player and its object must be gone.
    rig.run(300);
    ASSERT_NE(rig.client(0).player(2), nullptr);
    EXPECT_TRUE(rig.client(0).player(2)->isInactive);
    EXPECT_EQ(rig.client(0).ownerOf(view), 2);
    rig.run(1200);
    EXPECT_EQ(rig.client(0).player(2), nullptr);
    EXPECT_TRUE(rig.probe(0).has("destroy " + std::to_string(view)));
}

TEST(Room, EmptyRoomLivesForItsTimeToLiveThenCloses) {
    RoomRig rig;
    RoomOptions o;
    o.emptyRoomTtlMs = 1000;
    rig.add("ann").createRoom("arena", o);
    rig.settle();
    rig.client(0).leaveRoom();
    // Advances 512 ms, about half the time to live, so the empty room must still exist and accept
    // ann again.
    rig.run(500);
    EXPECT_EQ(rig.server->stats().rooms, 1u);
    rig.client(0).joinRoom("arena");
    rig.settle();
    EXPECT_TRUE(rig.client(0).inRoom());
    rig.client(0).leaveRoom();
    // With nobody coming back, 1504 ms is more than the 1000 the room may stay empty.
    rig.run(1500);
    EXPECT_EQ(rig.server->stats().rooms, 0u);
}

TEST(Room, PlayerPropertiesSetBeforeJoiningArriveWithTheJoin) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.settle();
    RoomClient& bob = rig.add("bob");
    // bob is not in a room yet, so the client has to keep the value and pass it on when it joins.
    bob.setLocalPlayerProperties({{"Team", Value("Delta")}});
    bob.joinRoom("arena");
    rig.settle();
    EXPECT_EQ(rig.client(0).player(2)->customProperties.at("Team"), Value("Delta"));
    EXPECT_EQ(bob.localPlayer()->customProperties.at("Team"), Value("Delta"));
}

// Both events come from bob, who leaves before cid joins. The plain cached one goes with him; the
// global one stays and still names him, actor 2, as sender.
TEST(Room, CachedEventsReplayAndLeaveWithTheirSenderUnlessGlobal) {
    RoomRig rig;
    rig.add("ann").createRoom("arena", {});
    rig.settle();
    rig.add("bob").joinRoom("arena");
    rig.settle();
    RaiseEventOptions cached, global;
    cached.caching = EventCaching::AddToRoomCache;
    global.caching = EventCaching::AddToRoomCacheGlobal;
    rig.client(1).raiseEvent(7, Value("mine"), cached);
    rig.client(1).raiseEvent(8, Value("room's"), global);
    rig.settle();
    rig.client(1).leaveRoom();
    rig.settle();
    rig.add("cid").joinRoom("arena");
    rig.settle();
    EXPECT_FALSE(rig.probe(2).hasPrefix("event 7"));
    EXPECT_TRUE(rig.probe(2).has("event 8 from 2 \"room's\""));
}

// Uses neither the rig nor a network: the test calls service() itself, and the callbacks it checks
// for have to arrive during those calls.
TEST(Offline, OneLocalPlayerGetsEveryCallbackFromTheInProcessRelay) {
    ClientConfig c;
    c.nickName = "solo";
    c.offlineRelay = orva::room::OfflineRelay();
    RoomClient client(c);
    Probe probe;
    client.addCallbackTarget(&probe);
    ASSERT_TRUE(client.setOfflineMode(true));
    EXPECT_TRUE(client.isConnected());
    client.service();
    ASSERT_TRUE(client.createRoom("practice", {}));
    client.service();
    ASSERT_TRUE(client.inRoom());
    EXPECT_TRUE(client.isMasterClient());
    client.setRoomProperties({{"RoomTime", Value(1.5f)}});
    // Expects 9.0 where the room holds 1.5, so the in-process relay must refuse the write just as
    // a remote one would.
    client.setRoomProperties({{"RoomTime", Value(2.5f)}}, {{"RoomTime", Value(9.0f)}});
    int32_t view = client.allocateViewId();
    client.instantiate(view, "Player", {}, {});
    client.rpc(view, "SyncDamage", {Value(int32_t(10))}, RpcTarget::AllBuffered);
    // There are no others in the room, so this call must not come back to its sender, unlike the
    // AllBuffered one before it.
    client.rpc(view, "FireSync", {}, RpcTarget::Others);
    client.raiseEvent(101, Value(), RaiseEventOptions{EventReceivers::All, {}, EventCaching::DoNotCache});
    client.service();
    EXPECT_TRUE(probe.has("room props {RoomTime: 1.5f}"));
    EXPECT_TRUE(probe.has("failed SetProperties " + std::to_string(int(ErrorCode::ExpectedValueMismatch))));
    EXPECT_TRUE(probe.has("rpc " + std::to_string(view) + " SyncDamage from 1"));
    EXPECT_FALSE(probe.hasPrefix("rpc " + std::to_string(view) + " FireSync"));
    EXPECT_TRUE(probe.has("event 101 from 1 null"));
    EXPECT_TRUE(client.isMine(view));
    client.leaveRoom();
    client.service();
    EXPECT_TRUE(probe.has("left"));
}

TEST(Offline, WithoutAnInProcessRelayThereIsNoOfflineMode) {
    // The default configuration sets no offlineRelay, so the switch is refused and the client
    // stays unconnected.
    RoomClient client;
    EXPECT_FALSE(client.setOfflineMode(true));
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
