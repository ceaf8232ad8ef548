// The lobby scene on several devices against one relay, driven through its widgets.
#include <gtest/gtest.h>

#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/lobby/vg_RoomInfo.h"
#include "tests/scenarios/lobby/LobbyCluster.h"

namespace orva::test {
namespace {

using game::PropertiesKeys;

TEST(LobbyScenario, CreatedRoomIsListedWithItsSettingsAndJoined) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    EXPECT_EQ(c.TextOf(1, "NoRoomText"), "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.");

    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    ASSERT_TRUE(c.Visible(0, "CreateRoomWindow"));
    c.ClearAndType(0, "RoomNameField", "Alpha");
    c.ClearAndType(0, "PassWordField", "s3cret", false);
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));

    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "Alpha"); }));
    EXPECT_EQ(c.TextOf(1, "Alpha/RoomNameText"), "Alpha");
    EXPECT_EQ(c.TextOf(1, "Alpha/MapNameText"), "Harbor");
    EXPECT_EQ(c.TextOf(1, "Alpha/PlayersText"), "1/6");
    EXPECT_EQ(c.TextOf(1, "Alpha/GameModeText"), "TDM");
    EXPECT_EQ(c.TextOf(1, "Alpha/MaxKillText"), "50 Kills");
    EXPECT_EQ(c.TextOf(1, "Alpha/PingText"), "100 ms");
    EXPECT_TRUE(c.Visible(1, "Alpha/PrivateUI"));
    EXPECT_TRUE(c.Visible(1, "Alpha/JoinButton"));
    EXPECT_EQ(c.TextOf(1, "NoRoomText"), "");

    ASSERT_TRUE(c.Click(1, "Alpha/JoinButton"));
    ASSERT_TRUE(c.Visible(1, "EnterPasswordUI"));
    c.ClearAndType(1, "JoinPasswordField", "wrong");
    EXPECT_EQ(c.TextOf(1, "PasswordLogText"), "Wrong room password");
    EXPECT_FALSE(c.client(1).inRoom());
    c.ClearAndType(1, "JoinPasswordField", "s3cret");
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    ASSERT_TRUE(c.StepUntil([&] { return c.ActiveSceneName(0) == "Harbor" && c.ActiveSceneName(1) == "Harbor"; }));
    EXPECT_EQ(c.client(1).players().size(), 2u);
}

}  // namespace
}  // namespace orva::test
