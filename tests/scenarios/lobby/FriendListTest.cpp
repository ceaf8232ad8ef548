// The lobby's friend list on devices of one relay: names kept on the device for guests, online state
// and room from the relay's look-up, the refusals, removing, and joining a friend's room.
#include <gtest/gtest.h>

#include "game/core/Prefs.h"
#include "game/player_services/vg_FriendList.h"
#include "tests/scenarios/lobby/LobbyCluster.h"

namespace orva::test {
namespace {

game::vg_FriendList* Friends(LobbyCluster& c, size_t i) {
    engine::World::Scope scope(c.world(i));
    return c.world(i).FindObjectOfType<game::vg_FriendList>(true);
}

void Add(LobbyCluster& c, const std::string& name) {
    c.ClearAndType(0, "FriendNameInput", name, false);
    ASSERT_TRUE(c.Click(0, "AddFriendButton"));
}

TEST(FriendList, GuestsFriendsShowOnlineAndRoomAndTheRoomIsJoined) {
    LobbyCluster c(3);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    ASSERT_TRUE(c.Click(0, "FriendsButton"));
    ASSERT_TRUE(c.Visible(0, "FriendsPanel"));

    Add(c, "Alice");
    EXPECT_EQ(c.TextOf(0, "FriendsLogText"), "You can't add yourself.");
    Add(c, "Bob");
    Add(c, "Carol");  // never connected: listed offline
    // The placeholder of the empty list goes once a name is added; then 1 of 2 online.
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(0, "FriendsCountText") == "1/2"; }))
        << c.TextOf(0, "FriendsCountText");
    EXPECT_EQ(c.TextOf(0, "Bob/FriendStatus"), "[ONLINE]");
    EXPECT_EQ(c.TextOf(0, "Carol/FriendStatus"), "[OFFLINE]");
    EXPECT_FALSE(c.Visible(0, "Bob/FriendJoinButton")) << "Bob is in no room";
    {
        engine::World::Scope scope(c.world(0));
        EXPECT_EQ(game::Prefs::GetString("AliceQJFriendList"), "Bob/Carol");
    }
    Add(c, "Bob");
    EXPECT_EQ(c.TextOf(0, "FriendsLogText"), "Already has added this friend.");

    // Carol comes online: the next look-up says so.
    c.EnterLobby(2, "Carol");
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(0, "FriendsCountText") == "2/2"; }));
    EXPECT_EQ(c.TextOf(0, "Carol/FriendStatus"), "[ONLINE]");
    ASSERT_TRUE(c.Click(0, "Carol/FriendRemoveButton"));
    ASSERT_TRUE(
        c.StepUntil([&] { return !c.Visible(0, "Carol") && c.TextOf(0, "FriendsCountText") == "1/1"; }));

    // Bob opens a room; Alice's row offers it and joins it.
    ASSERT_TRUE(c.Click(1, "CreateRoomButton"));
    c.ClearAndType(1, "RoomNameField", "BobsRoom");
    ASSERT_TRUE(c.Click(1, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "Bob/FriendJoinButton"); }));
    ASSERT_TRUE(c.Click(0, "Bob/FriendJoinButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    EXPECT_EQ(c.client(0).room()->name, "BobsRoom");
}

TEST(FriendList, TheLimitStartsAboveTwentyFiveAndTheLastRemovalLeavesThePlaceholder) {
    LobbyCluster c(1);
    c.EnterLobby(0, "Alice");
    ASSERT_TRUE(c.Click(0, "FriendsButton"));
    game::vg_FriendList* f = Friends(c, 0);
    ASSERT_TRUE(f);
    f->Friends.clear();
    for (int i = 0; i < 25; ++i) f->Friends.push_back("Friend" + std::to_string(i));
    Add(c, "OneMore");  // 25 names: still allowed
    EXPECT_EQ(f->Friends.size(), 26u);
    Add(c, "TooMany");
    EXPECT_EQ(c.TextOf(0, "FriendsLogText"), "Max friends reached!");
    EXPECT_EQ(f->Friends.size(), 26u);

    f->Friends = {"Bob"};
    {
        engine::World::Scope scope(c.world(0));
        f->RemoveFriend("Bob");
    }
    EXPECT_EQ(f->Friends, std::vector<std::string>{"Null"});
    // The counter counts the placeholder; no row shows it.
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(0, "FriendsCountText") == "0/1"; }))
        << c.TextOf(0, "FriendsCountText");
    EXPECT_FALSE(c.Visible(0, "Null"));
}

}  // namespace
}  // namespace orva::test
