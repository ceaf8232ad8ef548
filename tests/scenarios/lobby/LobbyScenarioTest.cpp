// The lobby scene on several devices against one relay, driven through its widgets.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "engine/input/Input.h"
#include "engine/ui/Dropdown.h"
#include "game/core/LostConnection.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_RoomInfo.h"
#include "tests/scenarios/lobby/LobbyCluster.h"
#include "tests/support/Wait.h"

namespace orva::test {
namespace {

using game::PropertiesKeys;

// Device 0 makes a private room through the form while device 1 stays in the lobby and reads the
// result from its list. The values expected below, other than the name, are what the form sends
// when those choices are left alone.
TEST(LobbyScenario, CreatedRoomIsListedWithItsSettingsAndJoined) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    EXPECT_EQ(c.TextOf(1, "NoRoomText"), "NO ROOMS CREATED YET, CREATE ONE TO PLAY.");

    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    ASSERT_TRUE(c.Visible(0, "CreateRoomWindow"));
    // ClearAndType sends one backspace per character already in the field before the new text, so
    // a name the form filled in is replaced and not extended.
    c.ClearAndType(0, "RoomNameField", "Alpha");
    // The last argument leaves the edit unsubmitted, so pressing CreateButton is what sends the
    // form.
    c.ClearAndType(0, "PassWordField", "s3cret", false);
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));

    // Being in the room on device 0 does not mean device 1 has the listing yet, so this is a
    // second wait. The row's object carries the room's name, which is why the widget paths below
    // begin with "Alpha/".
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "Alpha"); }));
    EXPECT_EQ(c.TextOf(1, "Alpha/RoomNameText"), "Alpha");
    EXPECT_EQ(c.TextOf(1, "Alpha/MapNameText"), "Harbor");
    EXPECT_EQ(c.TextOf(1, "Alpha/PlayersText"), "1/6");
    EXPECT_EQ(c.TextOf(1, "Alpha/GameModeText"), "TDM");
    EXPECT_EQ(c.TextOf(1, "Alpha/MaxKillText"), "50 Kills");
    EXPECT_EQ(c.TextOf(1, "Alpha/PingText"), "100 ms");
    EXPECT_TRUE(c.Visible(1, "Alpha/PrivateUI"));
    EXPECT_TRUE(c.Visible(1, "Alpha/JoinButton"));
    // The listing marks the room private without carrying the password itself.
    const net::Value& listed = c.client(1).roomList().at("Alpha").customProperties.at("RoomPassworld");
    EXPECT_NE(listed.asString().find("s3cret"), 0u);
    // npos means the password occurs nowhere in the listed value, neither at its start nor further
    // in.
    EXPECT_EQ(listed.asString().find("s3cret"), std::string::npos);
    EXPECT_EQ(c.TextOf(1, "NoRoomText"), "");

    ASSERT_TRUE(c.Click(1, "Alpha/JoinButton"));
    ASSERT_TRUE(c.Visible(1, "EnterPasswordUI"));
    // There is no wait after this: ClearAndType steps one frame, and the refusal must be on screen
    // by then.
    c.ClearAndType(1, "JoinPasswordField", "wrong");
    EXPECT_EQ(c.TextOf(1, "PasswordLogText"), "Wrong room password");
    EXPECT_FALSE(c.client(1).inRoom());
    // If the field still holds "wrong", five backspaces go in ahead of "s3cret", so the second try
    // does not become "wrongs3cret".
    c.ClearAndType(1, "JoinPasswordField", "s3cret");
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    // Both devices must reach the map before the player count is read. MapProbe resumes a client's
    // message queue when that scene starts, so room messages flow again from there.
    ASSERT_TRUE(
        c.StepUntil([&] { return c.ActiveSceneName(0) == "Harbor" && c.ActiveSceneName(1) == "Harbor"; }));
    EXPECT_EQ(c.client(1).players().size(), 2u);
}

// Goes past the password window by calling the lobby's join directly, first without a password,
// then with a wrong one and last with the right one. The same call is used each time, so the
// password is what decides the outcome.
TEST(LobbyScenario, RelayRefusesAPrivateRoomJoinThatSkipsThePasswordCheck) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Mallory");
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    c.ClearAndType(0, "RoomNameField", "Vault");
    c.ClearAndType(0, "PassWordField", "s3cret", false);
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "Vault"); }));

    // A modified client calls the join directly, with no password and then a wrong one.
    {
        // Direct calls on a world's objects are made inside that world's Scope. The cluster's
        // widget helpers open it themselves, but a plain call from a test has to do so.
        engine::World::Scope scope(c.world(1));
        c.lobby(1)->JoinListedRoom("Vault");
    }
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(1, "PasswordLogText") == "Wrong room password"; }));
    EXPECT_TRUE(c.Visible(1, "EnterPasswordUI"));
    EXPECT_FALSE(c.client(1).inRoom());
    {
        engine::World::Scope scope(c.world(1));
        c.lobby(1)->JoinListedRoom("Vault", "guess");
    }
    // The wait is meant to run out: two seconds pass without device 1 entering, which a single
    // check straight after the call could not show.
    EXPECT_FALSE(c.StepUntil([&] { return c.client(1).inRoom(); }, 2));
    EXPECT_EQ(c.TextOf(1, "PasswordLogText"), "Wrong room password");
    // Seen from the host's side, the room still holds just the host, so the refused joins left no
    // player behind.
    EXPECT_EQ(c.client(0).players().size(), 1u);
    {
        // The right password succeeds through the same direct call, which shows that the two
        // refusals came from the password and not from calling the join this way.
        engine::World::Scope scope(c.world(1));
        c.lobby(1)->JoinListedRoom("Vault", "s3cret");
    }
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
}

}  // namespace
}  // namespace orva::test

namespace orva::test {
namespace {

using game::PropertiesKeys;

// Creates a room from device 0's form (after steps) and waits until device `viewer` lists it.
void CreateListedRoom(LobbyCluster& c, const std::string& name, size_t viewer,
                      const std::function<void()>& steps = {}) {
    // A failed ASSERT returns from this helper alone, and the calling test carries on. The first
    // failure reported is therefore the one to look at when later checks fail as well.
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    c.ClearAndType(0, "RoomNameField", name);
    // The steps run while the form is open, after the name and before CreateButton, so they can
    // change any other setting. The default is an empty std::function, and calling that would
    // throw.
    if (steps) steps();
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    // This waits for the listing on one viewer and nothing more. A test that needs another device
    // to list the room, or device 0 to have reached its map, has to wait for that itself.
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(viewer, name); }));
}

// Pins the boundary of the ping limit: a ping equal to the limit is refused and a ping one below
// it is let in. With a measured ping of 90, "Edge" allows 90 and turns device 1 away, while
// "Roomy" allows 91 and admits it.
TEST(LobbyScenario, PingEqualToTheRoomLimitIsRefusedWithTheNotice) {
    net::LinkConditions link;
    link.latencyMs = 45;
    LobbyCluster c(3, link, 0.01f);
    for (size_t i = 0; i < 3; ++i) c.EnterLobby(i, "P" + std::to_string(i));
    // 100 frames of 0.01 s give one second for the ping to be measured before it is sampled.
    c.Step(100);
    const int ping = c.client(1).pingMs();
    ASSERT_GT(ping, 0);
    // Two rooms whose limits are the joiner's ping and one more (the scene may set the choices).
    auto create = [&](size_t device, const std::string& name, int maxPing) {
        // Replacing the whole list with one entry leaves the form a single limit to offer. It is
        // set before the form is opened.
        c.lobby(device)->MaxPing = {maxPing};
        ASSERT_TRUE(c.Click(device, "CreateRoomButton"));
        c.ClearAndType(device, "RoomNameField", name);
        ASSERT_TRUE(c.Click(device, "CreateButton"));
        ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, name); }));
    };
    // The rooms come from devices 0 and 2 because each creator ends up inside its own room, and
    // device 1 has to stay in the lobby as the joiner.
    create(0, "Edge", ping);
    create(2, "Roomy", ping + 1);
    // Both limits were built from the earlier sample. If the ping had moved since then, "Edge"
    // would no longer sit exactly on the boundary, so the test stops here.
    ASSERT_EQ(c.client(1).pingMs(), ping);
    EXPECT_EQ(c.TextOf(1, "Edge/PingText"), std::to_string(ping) + " ms");

    ASSERT_TRUE(c.Click(1, "Edge/JoinButton"));
    EXPECT_TRUE(c.Visible(1, "MaxPingMessageUI"));
    // Another second of frames gives a join that was sent despite the notice time to take effect
    // before the check.
    c.Step(100);
    EXPECT_FALSE(c.client(1).inRoom());
    ASSERT_TRUE(c.Click(1, "MaxPingMessageUIClose"));
    EXPECT_FALSE(c.Visible(1, "MaxPingMessageUI"));

    ASSERT_TRUE(c.Click(1, "Roomy/JoinButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    EXPECT_EQ(c.client(1).room()->name, "Roomy");
}

// Device 0 creates a room for two, device 1 fills it, and device 2 stays outside to watch the row
// change from "1/2" to "2/2".
TEST(LobbyScenario, FullRoomShowsItsFullTextAndNoJoinButton) {
    LobbyCluster c(3);
    for (size_t i = 0; i < 3; ++i) c.EnterLobby(i, "P" + std::to_string(i));
    CreateListedRoom(c, "Duel", 1, [&] {
        ASSERT_TRUE(c.Click(0, "MaxPlayerNext"));  // 6 -> 2
        EXPECT_EQ(c.TextOf(0, "MaxPlayerValue"), "2 Players");
    });
    EXPECT_EQ(c.TextOf(2, "Duel/PlayersText"), "1/2");
    EXPECT_FALSE(c.Visible(1, "Duel/PrivateUI"));
    ASSERT_TRUE(c.Click(1, "Duel/JoinButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    // The new count reaches device 2 through its room list, separately from device 1's join, so it
    // needs its own wait before the full text and the button are checked.
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(2, "Duel/PlayersText") == "2/2"; }));
    EXPECT_TRUE(c.Visible(2, "Duel/FullText"));
    EXPECT_FALSE(c.Visible(2, "Duel/JoinButton"));
}

TEST(LobbyScenario, AutoMatchCreatesAPublicRoomThatTheNextSeekerJoins) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Z");  // a one-character nick name gives a one-character prefix
    c.EnterLobby(1, "Bob");
    ASSERT_TRUE(c.Click(0, "AutoMatchButton"));
    EXPECT_TRUE(c.Visible(0, "SeekingMatchUI"));
    ASSERT_TRUE(c.Click(0, "AutoMatchButton"));  // a second press while seeking does nothing
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    EXPECT_FALSE(c.Visible(0, "SeekingMatchUI"));
    // Counts matching log lines instead of just looking for one, because a second search started
    // by the second press would also end with a room.
    size_t created = 0;
    for (const auto& e : c.log(0).entries())
        created +=
            e.message.find("No games to join found on matchmaking, creating one.") != std::string::npos;
    EXPECT_EQ(created, 1u);
    // This refers to device 0's live room state and is read again at the end of the test, so
    // device 0 has to stay in the room until then.
    const net::RoomState& room = *c.client(0).room();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(room.name.rfind("[PUBLIC] Z", 0), 0u) << room.name;
    EXPECT_GT(room.name.size(), std::string("[PUBLIC] Z").size());
    // "[PUBLIC] Z" is 10 characters long, at indexes 0 to 9, so index 10 is the first one after
    // the prefix. The cast is needed because isdigit is undefined for negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(room.name[10]))) << room.name;
    EXPECT_EQ(room.customProperties.at(std::string(PropertiesKeys::RoomPassworld)),
              net::Value(std::string()));
    EXPECT_EQ(room.customProperties.at(std::string(PropertiesKeys::RoomRoundKey)), net::Value(int32_t(1)));

    ASSERT_TRUE(c.Click(1, "AutoMatchButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    EXPECT_EQ(c.client(1).room()->name, room.name);
}

TEST(LobbyScenario, AutoMatchNeverEntersAPrivateRoom) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    // The helper waits until device 1 lists the locked room, so the seeker knows of it before
    // pressing and passes it over by choice.
    CreateListedRoom(c, "Locked", 1, [&] { c.ClearAndType(0, "PassWordField", "pw", false); });
    ASSERT_TRUE(c.Click(1, "AutoMatchButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    // The room carries the start of the seeker's own nick name, "Bo" from "Bob", so it is one that
    // device 1 made and not "Locked".
    EXPECT_EQ(c.client(1).room()->name.rfind("[PUBLIC] Bo", 0), 0u) << c.client(1).room()->name;
}

TEST(LobbyScenario, RegionChangeReconnectsToTheRegionsEndpointAndIsStored) {
    LobbyCluster c(1);
    game::RegionConfig regions;
    regions.Set("usw", {"usw.relay", 5055});
    regions.Set("au", {"au.relay", 5056});
    std::vector<game::RegionEndpoint> opened;
    // Every region is served by the same in-process relay. The endpoint asked for is recorded
    // first, and that record is how the test tells one region from another.
    c.net().session(0).setConnector(game::MakeRegionConnector(regions, [&](const game::RegionEndpoint& e) {
        opened.push_back(e);
        return c.net().network().connect("relay");
    }));
    // The connector has to be in place before this, since entering the name is what makes the
    // lobby connect. No region was picked, so "usw" is the starting choice.
    c.EnterLobby(0, "Alice");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (game::RegionEndpoint{"usw.relay", 5055}));
    EXPECT_EQ(c.client(0).region(), "usw");

    {
        engine::World::Scope scope(c.world(0));
        auto* dropdown = c.ui(0).Find("ServersDropdown")->GetComponent<engine::ui::Dropdown>();
        EXPECT_EQ(dropdown->value(), 5);  // usw (value 6) sits at index 5
        dropdown->setValue(4);            // index 4 is au
    }
    c.Step();
    EXPECT_TRUE(c.Visible(0, "RegionWindow"));
    EXPECT_FALSE(c.Visible(0, "MainPanel"));
    // inLobby alone could still be true from the first connection. Requiring a second opened
    // endpoint ties the wait to the new one.
    ASSERT_TRUE(c.StepUntil([&] { return opened.size() == 2 && c.client(0).inLobby(); }));
    EXPECT_EQ(opened[1], (game::RegionEndpoint{"au.relay", 5056}));
    EXPECT_EQ(c.client(0).region(), "au");
    {
        engine::World::Scope scope(c.world(0));
        EXPECT_EQ(game::Prefs::GetString(PropertiesKeys::PreferredRegion), "au");
    }
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "RoomsWindow") && c.Visible(0, "MainPanel"); }));
}

// With no region fixed the lobby pings each region's relay and connects to the nearest, showing it but
// storing nothing; here the later region in order is the faster one.
TEST(LobbyScenario, NoFixedRegionConnectsToTheFastestRegion) {
    LobbyCluster c(1);
    game::RegionConfig regions;
    regions.Set("eu", {"eu.relay", 5055});
    regions.Set("au", {"au.relay", 5056});
    std::vector<game::RegionEndpoint> opened;
    c.net().session(0).setConnector(game::MakeRegionConnector(regions, [&](const game::RegionEndpoint& e) {
        opened.push_back(e);
        net::LinkConditions link;
        link.latencyMs = e.host == "au.relay" ? 15 : 80;
        return c.net().network().connect("relay", link, link);
    }));
    {
        engine::World::Scope scope(c.world(0));
        game::RegionConfig::Current() = regions;
        // Prepare already loaded the menu once, before this value was stored, so it is written
        // here and the scene is loaded again below.
        game::Prefs::SetString(PropertiesKeys::PreferredRegion, "none");
    }
    c.LoadLobby(0);  // the drop-down reads the stored region when the scene starts
    c.EnterLobby(0, "Alice");
    EXPECT_EQ(c.client(0).region(), "au");
    ASSERT_GE(opened.size(), 3u);  // one probe per region, then the session
    // Probes and the session go through the same connector, so the last endpoint opened is the one
    // the session uses.
    EXPECT_EQ(opened.back(), (game::RegionEndpoint{"au.relay", 5056}));
    EXPECT_TRUE(c.log(0).Contains("connecting to au"));
    engine::World::Scope scope(c.world(0));
    auto* dropdown = c.ui(0).Find("ServersDropdown")->GetComponent<engine::ui::Dropdown>();
    EXPECT_EQ(dropdown->value(), 4);  // au
    EXPECT_EQ(game::Prefs::GetString(PropertiesKeys::PreferredRegion), "none");
}

TEST(LobbyScenario, CreateAndJoinOverALossyLaggyLink) {
    net::LinkConditions link;
    link.latencyMs = 30;
    link.jitterMs = 10;
    link.lossPercent = 5;
    LobbyCluster c(3, link);
    for (size_t i = 0; i < 3; ++i) c.EnterLobby(i, "P" + std::to_string(i));
    // A joiner's ping must be below the room's limit. 1000 keeps the slow link from causing a
    // refusal, which is not what this test is about.
    c.lobby(0)->MaxPing = {1000};
    CreateListedRoom(c, "Laggy", 1);
    // CreateListedRoom waited for device 1 only, and device 2 needs the row before its join button
    // can be pressed.
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(2, "Laggy"); }));
    for (size_t i = 1; i < 3; ++i) ASSERT_TRUE(c.Click(i, "Laggy/JoinButton"));
    // The limit is 40 seconds instead of the usual 20, as lost packets can delay joins that
    // overlap. The last device's player list must show all three, since a loaded scene alone does
    // not prove the room is in step.
    ASSERT_TRUE(c.StepUntil(
        [&] {
            for (size_t i = 0; i < 3; ++i)
                if (c.ActiveSceneName(i) != "Harbor") return false;
            return c.client(2).players().size() == 3;
        },
        40));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c.client(i).room()->name, "Laggy");
}

TEST(LobbyScenario, RoomWithAnUnknownMapIsLeftBackToTheLobby) {
    // Three kinds of bad level: a name with no scene, a path that leads back to the menu scene if
    // joined to the scenes folder, and an empty name. Each gets its own cluster, so no log or room
    // carries over.
    for (const char* level : {"Nowhere", "../scenes/MainMenu", ""}) {
        LobbyCluster c(2);
        c.EnterLobby(0, "Alice");
        c.EnterLobby(1, "Bob");
        net::RoomOptions o;
        o.maxPlayers = 4;
        o.lobbyKeys = {"LevelName", "MaxPing", "RoomPassworld"};
        o.customProperties = {{"LevelName", net::Value(level)},
                              {"MaxPing", net::Value(1000)},
                              {"RoomPassworld", net::Value("")}};
        // The room is created on the client directly, because these level values are supplied by
        // the test and not picked in the form.
        c.client(0).createRoom("Odd", o);
        ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "Odd"); })) << level;
        ASSERT_TRUE(c.Click(1, "Odd/JoinButton"));
        ASSERT_TRUE(c.StepUntil([&] {
            return c.log(1).Contains("cannot be loaded", engine::LogLevel::Error);
        })) << level;
        ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inLobby(); })) << level;
        EXPECT_EQ(c.ActiveSceneName(1), "MainMenu") << level;
        // Joining pauses the queue until the map scene resumes it. No map is loaded here, so the
        // queue has to be running again without that help.
        EXPECT_TRUE(c.client(1).messageQueueRunning()) << level;
        EXPECT_FALSE(c.Visible(1, "FadeImage")) << level;
    }
}

TEST(LobbyScenario, UnreachableServiceShowsTheNoticeAndTheRetryConnects) {
    LobbyCluster c(1);
    bool reachable = false;
    // An empty transport stands for a connection that could not be opened. The flag is captured by
    // reference, so changing it later affects the next attempt without setting a new connector.
    c.net().session(0).setConnector([&](const std::string&) {
        return reachable ? c.net().network().connect("relay") : std::unique_ptr<net::Transport>();
    });
    // EnterLobby is not used because it insists on reaching the room list, and here the first
    // attempt must fail.
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "NameWindow") && !c.Visible(0, "LoadingScreen"); }));
    c.ClearAndType(0, "PlayerNameField", "Alice");
    ASSERT_TRUE(c.Visible(0, "DisconnectCauseUI"));
    EXPECT_FALSE(c.Visible(0, "LoadingScreen"));
    EXPECT_NE(c.TextOf(0, "DisconnectCauseUI/Message").find("COULD NOT CONNECT TO THE SERVER"),
              std::string::npos);
    // Set before the notice is closed, because closing it starts the next attempt: nothing else is
    // pressed before the lobby is reached.
    reachable = true;
    ASSERT_TRUE(c.Click(0, "DisconnectCauseUIClose"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inLobby() && c.Visible(0, "RoomsWindow"); }));
    EXPECT_FALSE(c.Visible(0, "DisconnectCauseUI"));
}

// Records, at the moment each room-property change is handled, which scene was loaded.
struct SceneAtDispatch : net::InRoomCallbacks {
    // Must be set before the recorder is registered, as the callback dereferences it without a
    // check.
    engine::World* world = nullptr;
    std::vector<std::string> scenes;
    void onRoomPropertiesUpdate(const net::ValueTable& changed) override {
        // Other property changes of the room are skipped, so each entry stands for one change that
        // carried the test's own key.
        if (!changed.count("Probe")) return;
        engine::World::Scope scope(*world);
        engine::Scene* s = engine::SceneManager::GetActiveScene();
        bool probe = world->FindObjectOfType<MapProbe>() != nullptr;
        // An entry reads "Harbor+probe" when the map and its MapProbe exist, and "MainMenu" when
        // the change was handled too early.
        scenes.push_back((s ? s->name() : std::string()) + (probe ? "+probe" : ""));
    }
};

TEST(LobbyScenario, JoiningPausesTheQueueUntilTheMapSceneExists) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    CreateListedRoom(c, "Queue", 1);
    // The host finishes its own move to the map first, so the pause seen later belongs to device
    // 1's join alone.
    ASSERT_TRUE(c.StepUntil([&] { return c.ActiveSceneName(0) == "Harbor"; }));
    SceneAtDispatch recorder;
    recorder.world = &c.world(1);
    c.client(1).addCallbackTarget(static_cast<net::InRoomCallbacks*>(&recorder));

    ASSERT_TRUE(c.Click(1, "Queue/JoinButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(1).inRoom(); }));
    // Paused in the frame the room was joined, before its scene is loaded.
    EXPECT_FALSE(c.client(1).messageQueueRunning());
    EXPECT_EQ(c.ActiveSceneName(1), "MainMenu");
    // Sent while device 1's queue is paused. Exactly one entry naming the map shows that the
    // change was held back and then delivered once, neither lost nor handled in the menu.
    c.client(0).setRoomProperties({{"Probe", net::Value(1)}});
    ASSERT_TRUE(c.StepUntil([&] { return !recorder.scenes.empty(); }));
    EXPECT_EQ(recorder.scenes, std::vector<std::string>{"Harbor+probe"});
    // The recorder is a local declared after the cluster, so it is destroyed first, and the client
    // must not keep a pointer to it.
    c.client(1).removeCallbackTarget(static_cast<net::InRoomCallbacks*>(&recorder));
}

TEST(LobbyScenario, KickedPlayerSeesTheKickNoticeOnceBackInTheLobby) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    CreateListedRoom(c, "Strict", 1);
    ASSERT_TRUE(c.Click(1, "Strict/JoinButton"));
    // The kick waits until device 1 is on the map with its queue running and the host counts two
    // players, so it acts on a finished join.
    ASSERT_TRUE(c.StepUntil([&] {
        return c.ActiveSceneName(1) == "Harbor" && c.client(0).players().size() == 2 &&
               c.client(1).messageQueueRunning();
    }));
    {
        engine::World::Scope scope(c.world(0));
        // Player 2 is Bob, the second to enter the room after its creator.
        game::vg_NetworkGame::Instance()->KickPlayer(*c.client(0).player(2));
    }
    ASSERT_TRUE(c.StepUntil([&] { return !c.client(1).inRoom(); }));
    // The test map has no match manager to go back to the menu, so the test loads the lobby
    // itself. The name window is not filled in again, and the nick name must still be "Bob".
    c.LoadLobby(1);
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "RoomsWindow") && !c.Visible(1, "LoadingScreen"); }));
    EXPECT_TRUE(c.Visible(1, "KickMessageUI"));
    EXPECT_EQ(c.client(1).nickName(), "Bob");
    ASSERT_TRUE(c.Click(1, "KickMessageUIClose"));
    EXPECT_FALSE(c.Visible(1, "KickMessageUI"));
    // A second visit shows that the notice was used up by the first and is not raised again.
    c.LoadLobby(1);
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(1, "RoomsWindow") && !c.Visible(1, "LoadingScreen"); }));
    EXPECT_FALSE(c.Visible(1, "KickMessageUI"));
}

// The lobby chat runs on real sockets, so its waits are bounded by wall time while the devices step.
bool StepUntilWall(LobbyCluster& c, const std::function<bool()>& done) {
    // WaitFor is given a frame step to run while it waits, because the widgets change only as the
    // devices step.
    return orva::test::WaitFor(done, [&] { c.Step(); });
}

game::vg_LobbyChat* ChatOf(LobbyCluster& c, size_t i) {
    engine::World::Scope scope(c.world(i));
    return c.world(i).FindObjectOfType<game::vg_LobbyChat>();
}

bool ChatConnected(LobbyCluster& c, size_t i) {
    engine::World::Scope scope(c.world(i));
    game::vg_LobbyChat* chat = c.world(i).FindObjectOfType<game::vg_LobbyChat>();
    // A world without a chat object counts as not connected, so this is also false once a device
    // has left the menu scene.
    return chat && chat->isConnected() && !chat->selectedChannelName.empty();  // subscribed too
}

// Types a line into the chat field and ends the edit with Return held, as a player pressing Enter.
void SayInChat(LobbyCluster& c, size_t i, const std::string& line) {
    // The edit is left open here, because it has to end while Return is down.
    c.ClearAndType(i, "InputFieldChat", line, false);
    engine::World::Scope scope(c.world(i));
    engine::Input& in = engine::Input::Of(c.world(i));
    // The key goes down before the newline is typed, and both are seen in the same frame. It is
    // released and stepped once more so that Return is not still held for the next line.
    in.PressKey(engine::KeyCode::Return);
    in.TypeText("\n");
    c.Step();
    in.ReleaseKey(engine::KeyCode::Return);
    c.Step();
}

bool ChatShows(LobbyCluster& c, size_t i, const std::string& line) {
    // Looks for the line inside the channel's text, since other lines may stand around it.
    return c.TextOf(i, "CurrentChannelText").find(line) != std::string::npos;
}

TEST(LobbyScenario, LobbyChatCarriesTypedLinesAndLeavesForTheRoom) {
    LobbyCluster c(2);
    c.EnterLobby(0, "Alice");
    c.EnterLobby(1, "Bob");
    ASSERT_TRUE(StepUntilWall(c, [&] { return ChatConnected(c, 0) && ChatConnected(c, 1); }));
    EXPECT_EQ(c.TextOf(0, "UserIdText"), "Connected as Alice");
    {
        engine::World::Scope scope(c.world(0));
        EXPECT_EQ(c.lobby(0)->Chat.get(), ChatOf(c, 0)) << "the scene points the lobby at its chat panel";
    }

    SayInChat(c, 0, "hello bob");
    ASSERT_TRUE(StepUntilWall(c, [&] { return ChatShows(c, 1, "Alice: hello bob"); }));
    // The sender's own copy comes back from the service on its own connection, maybe a frame later.
    EXPECT_TRUE(StepUntilWall(c, [&] { return ChatShows(c, 0, "Alice: hello bob"); }));
    EXPECT_EQ(c.TextOf(0, "InputFieldChat/Text"), "");
    // The other way to send: the line is typed without Return and goes out through the button.
    ASSERT_TRUE(c.Click(1, "InputFieldChat"));
    c.ClearAndType(1, "InputFieldChat", "hi alice", false);
    ASSERT_TRUE(c.Click(1, "SendButton"));
    ASSERT_TRUE(StepUntilWall(c, [&] { return ChatShows(c, 0, "Bob: hi alice"); }));

    // Entering a room disconnects that device's chat only.
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    // The form is sent as it opened, with no name typed, as the chat's reaction does not depend on
    // the room's name.
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    ASSERT_TRUE(StepUntilWall(c, [&] { return !ChatConnected(c, 0); }));
    EXPECT_TRUE(ChatConnected(c, 1));

    // Back in the menu the chat connects again and carries lines both ways.
    ASSERT_TRUE(
        c.StepUntil([&] { return c.ActiveSceneName(0) == "Harbor" && c.client(0).messageQueueRunning(); }));
    c.client(0).leaveRoom();
    ASSERT_TRUE(c.StepUntil([&] { return !c.client(0).inRoom(); }));
    c.LoadLobby(0);
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "RoomsWindow") && !c.Visible(0, "LoadingScreen"); }));
    ASSERT_TRUE(StepUntilWall(c, [&] { return ChatConnected(c, 0); }));
    SayInChat(c, 1, "welcome back");
    ASSERT_TRUE(StepUntilWall(c, [&] { return ChatShows(c, 0, "Bob: welcome back"); }));
}

}  // namespace
// Back from a match whose connection dropped: the lobby says why, and PLAY connects again although the
// match left the message queue paused.
TEST(LobbyScenario, AfterALostConnectionTheLobbySaysWhyAndPlayConnectsAgain) {
    LobbyCluster c(1);
    c.EnterLobby(0, "Alice");
    c.client(0).disconnect();
    c.Step(5);
    {
        engine::World::Scope scope(c.world(0));
        c.client(0).setMessageQueueRunning(false);  // what the match manager does before leaving
        // The recorded cause must be in place before the menu loads, and its text comes back in
        // the notice as "CAUSE: Timeout".
        game::LostConnection::Record("Timeout");
    }
    c.LoadLobby(0);
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "NameWindow") && !c.Visible(0, "LoadingScreen"); }));
    ASSERT_TRUE(c.Visible(0, "DisconnectCauseUI"));
    EXPECT_NE(c.TextOf(0, "DisconnectCauseUI/Message").find("CAUSE: Timeout"), std::string::npos)
        << c.TextOf(0, "DisconnectCauseUI/Message");
    EXPECT_EQ(c.TextOf(0, "PlayerNameField/Text"), "Alice");
    ASSERT_TRUE(c.Click(0, "DisconnectCauseUIClose"));  // OK goes on to the lobby, as PLAY does
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "RoomsWindow") && !c.Visible(0, "LoadingScreen"); }))
        << "PLAY stuck on the connecting screen";
    EXPECT_TRUE(c.client(0).inLobby());
    c.LoadLobby(0);  // a later visit shows no stale notice
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "RoomsWindow") && !c.Visible(0, "LoadingScreen"); }));
    EXPECT_FALSE(c.Visible(0, "DisconnectCauseUI"));
}

}  // namespace orva::test
