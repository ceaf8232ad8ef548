// The lobby scene's form, names, settings and region look-ups on one device.
#include <gtest/gtest.h>

#include "engine/input/Application.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/lobby/vg_NetworkStatistics.h"
#include "tests/scenarios/lobby/LobbyCluster.h"

namespace orva::test {
namespace {

using game::PropertiesKeys;
using game::SeverRegionCode;
using game::vg_Lobby;

// GoogleTest builds this fixture anew for each test, so no test starts from the form or settings
// state another one left. The cluster has one world, and the calls that take a world index pass 0
// for it.
class LobbyForm : public ::testing::Test {
  protected:
    LobbyForm() : c(1) {}
    // Asks the cluster at each use instead of keeping a pointer, because some tests load the lobby
    // scene again and a stored component would belong to the earlier scene.
    vg_Lobby* lobby() { return c.lobby(0); }
    LobbyCluster c;
};

TEST_F(LobbyForm, SceneLoadsCleanlyAndShowsTheNameWindowFirst) {
    // The checks below need both conditions: the name window has to be up and the loading screen
    // gone, otherwise they would read a scene that is still starting.
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "NameWindow") && !c.Visible(0, "LoadingScreen"); }));
    // An entry at any level other than Info fails the test, and its message is printed with the
    // failure.
    for (const auto& e : c.log(0).entries()) EXPECT_EQ(e.level, engine::LogLevel::Info) << e.message;
    EXPECT_FALSE(c.Visible(0, "MainPanel"));
    // rfind with position 0 can match nowhere but at the start, so a result of 0 means the text
    // begins with the prefix. The rest of the name is left open.
    EXPECT_EQ(c.TextOf(0, "PlayerNameField/Text").rfind("Guest ", 0), 0u);
    EXPECT_EQ(lobby()->hostName.rfind("VendrelRoom ", 0), 0u);
    EXPECT_FALSE(c.client(0).isConnected());
}

// Walks the steppers of the create-room window by clicking and reads the label after each click.
// The first values are checked before any click, since the wrap cases depend on starting at the
// first entry.
TEST_F(LobbyForm, StepperWrapAndTexts) {
    c.EnterLobby(0, "Alice");
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    EXPECT_EQ(c.TextOf(0, "MaxPlayerValue"), "6 Players");
    EXPECT_EQ(c.TextOf(0, "RoundTimeValue"), "10 Minutes");
    EXPECT_EQ(c.TextOf(0, "MaxPingValue"), "100 ms");
    struct Case {
        const char* button;
        const char* value;
        std::string expected;
    };
    // The rows run in order and build on each other: each click starts from the value the previous
    // click on that stepper left. Round time, for example, goes 10, 5, 15, 20 and back to 10
    // minutes, which is a full circle of four entries. Moving or removing a row changes what the
    // later rows for the same label should expect.
    const Case cases[] = {
        {"MaxPlayerPrev", "MaxPlayerValue", "8 Players"},  // backward from the first wraps to the last
        {"MaxPlayerNext", "MaxPlayerValue", "6 Players"},
        {"RoundTimeNext", "RoundTimeValue", "5 Minutes"},
        {"RoundTimeNext", "RoundTimeValue", "15 Minutes"},  // 900 s
        {"RoundTimeNext", "RoundTimeValue", "20 Minutes"},
        {"RoundTimeNext", "RoundTimeValue", "10 Minutes"},  // forward past the last wraps to the first
        {"MaxKillsPrev", "MaxKillsValue", "200 Kills"},
        {"MaxPingPrev", "MaxPingValue", "1000 ms"},
        {"GameModeNext", "GameModeValue", "Free For All"},
        {"MapNext", "MapValue", "Citadel"},
        {"MapNext", "MapValue", "Harbor"},
    };
    for (const Case& k : cases) {
        // A failed click ends the test at once, because the later rows would then be one step
        // behind and fail for the wrong reason.
        ASSERT_TRUE(c.Click(0, k.button)) << k.button;
        EXPECT_EQ(c.TextOf(0, k.value), k.expected) << k.button;
    }
    // The table clicked GameModeNext once, so the mode here is still Free For All, which offers
    // bots too.
    EXPECT_TRUE(c.Visible(0, "WithBotsToggle"));
    ASSERT_TRUE(c.Click(0, "GameModeNext"));  // CTF has bots
    EXPECT_TRUE(c.Visible(0, "WithBotsToggle"));
    ASSERT_TRUE(c.Click(0, "GameModeNext"));  // DM has none
    EXPECT_FALSE(c.Visible(0, "WithBotsToggle"));
    EXPECT_FALSE(c.Visible(0, "RoundsRow"));

    // A short list puts a 0 entry within one click. The index has to go back to 0 as well, because
    // the table above left it on the last entry of the longer list. Next then moves to index 1,
    // whose 0 is shown as text and not as "0 ms".
    lobby()->MaxPing = {100, 0};
    lobby()->CurrentMaxPing = 0;
    ASSERT_TRUE(c.Click(0, "MaxPingNext"));
    EXPECT_EQ(c.TextOf(0, "MaxPingValue"), "No Limit");
}

// Moves every stepper it uses off its first value before creating the room, so a property that
// kept its default would show up as a mismatch.
TEST_F(LobbyForm, CreatedRoomCarriesTheFormInItsProperties) {
    c.EnterLobby(0, "Alice");
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    // Two mode steps lead from the first mode past Free For All to CTF. One round time step leads
    // from 10 to 5 minutes, and one ping step from 100 to 200 ms. The toggles are clicked once
    // each.
    for (const char* b :
         {"GameModeNext", "GameModeNext", "MapNext", "MaxKillsNext", "MaxPingNext", "RoundTimeNext",
          "MaxPlayerNext", "MaxPlayerNext", "AutoTeamToggle", "FriendlyFireToggle"})
        ASSERT_TRUE(c.Click(0, b)) << b;
    // This choice is made through the lobby's method and not by a click. Passing true is expected
    // to arrive in the room as GamePerRounds 0.
    lobby()->ChangeGamePerRound(true);
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    const net::RoomState& room = *c.client(0).room();
    EXPECT_EQ(room.name, lobby()->hostName);
    // Two forward steps from the first entry, 6 players, reach 4. The limit is part of the room
    // itself and not of its custom properties.
    EXPECT_EQ(room.maxPlayers, 4);
    // The room stores plain values and not the label texts: the "5 Minutes" choice becomes 300
    // seconds, and the ping limit is the bare number 200. The keys must match letter for letter,
    // including their odd spellings.
    const net::ValueTable expected{
        {"TimeRoom", net::Value(300)},        {"GameMode", net::Value("CTF")},
        {"LevelName", net::Value("Citadel")}, {"GamePerRounds", net::Value(0)},
        {"AutoTeam", net::Value(true)},       {"CustomSceneName", net::Value("Citadel")},
        {"RoomMaxKills", net::Value(100)},    {"RoomFrienlyFire", net::Value(true)},
        {"MaxPing", net::Value(200)},         {"RoomPassworld", net::Value("")},
        {"withbots", net::Value(true)},  // the bots toggle, on by default; CTF has bots
    };
    for (const auto& [key, value] : expected) {
        // Checked with ASSERT before the look-up, because at() throws on a missing key, and this
        // way the failure names the key.
        ASSERT_TRUE(room.customProperties.count(key)) << key;
        EXPECT_EQ(room.customProperties.at(key), value) << key;
    }
    // Comparing vectors makes the order and the number of lobby keys count, while the loop above
    // would not notice an extra property.
    const std::vector<std::string> keys{"TimeRoom", "GameMode",        "LevelName",    "GamePerRounds",
                                        "AutoTeam", "CustomSceneName", "RoomMaxKills", "RoomFrienlyFire",
                                        "MaxPing",  "RoomPassworld",   "withbots"};
    EXPECT_EQ(room.lobbyKeys, keys);
}

// Follows three kinds of name through the same field: a refused one, a staff one with a wrong
// password, and a staff one with the right password. A refused entry empties its field, and no
// connection is made until a name has been accepted.
TEST_F(LobbyForm, ForbiddenAndStaffNames) {
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "NameWindow") && !c.Visible(0, "LoadingScreen"); }));
    c.ClearAndType(0, "PlayerNameField", "Bad{name");
    EXPECT_EQ(c.TextOf(0, "PlayerNameField/Text"), "");
    EXPECT_TRUE(c.Visible(0, "NameWindow"));
    c.ClearAndType(0, "PlayerNameField", "[Mod]");
    EXPECT_EQ(c.TextOf(0, "PlayerNameField/Text"), "");
    // A connection would take some frames to appear, so the world runs on for 30 steps before the
    // check that none was started.
    c.Step(30);
    EXPECT_FALSE(c.client(0).isConnected());

    {
        // Instance() is called with this world in scope so that the staff entry goes into its own
        // game data. The braces end the scope before the test goes back to driving the screen.
        engine::World::Scope scope(c.world(0));
        game::GameTeamInfo staff;
        staff.UserName = "Keeper";
        // The entry holds a digest made from the password, while the test later types the plain
        // text into the password field.
        staff.Password = game::MakePasswordDigest("letmein", 1, 8192);
        game::vg_GameData::Instance()->AddTeamUser(staff);
    }
    // A name that matches a staff entry opens the password window first. The client is still
    // unconnected after the wrong guess below, so the name alone is not enough.
    c.ClearAndType(0, "PlayerNameField", "Keeper");
    ASSERT_TRUE(c.Visible(0, "StaffPasswordWindow"));
    c.ClearAndType(0, "StaffPasswordField", "guess");
    EXPECT_EQ(c.TextOf(0, "StaffPasswordField/Text"), "");
    EXPECT_FALSE(c.client(0).isConnected());
    c.ClearAndType(0, "StaffPasswordField", "letmein");
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inLobby(); }));
    EXPECT_EQ(c.client(0).nickName(), "Keeper");
    engine::World::Scope scope(c.world(0));
    // A staff name is not remembered as the player name.
    EXPECT_FALSE(game::Prefs::HasKey(PropertiesKeys::PlayerName));
}

// No is tried before Yes because both read the same request flag. Once Yes has set it, a later
// check could not show that No leaves it alone.
TEST_F(LobbyForm, QuitYesAsksTheProgramToCloseAndNoKeepsItOpen) {
    c.EnterLobby(0, "Alice");
    ASSERT_TRUE(c.Click(0, "QuitTab"));
    ASSERT_TRUE(c.Click(0, "QuitNo"));
    EXPECT_FALSE(engine::Application::Of(c.world(0)).quitRequested());
    ASSERT_TRUE(c.Click(0, "QuitTab"));
    ASSERT_TRUE(c.Click(0, "QuitYes"));
    EXPECT_TRUE(engine::Application::Of(c.world(0)).quitRequested());
}

// The name is stored on entering the lobby and read back when the scene loads again in the same
// world.
TEST_F(LobbyForm, RememberedNameIsOfferedNextTime) {
    c.EnterLobby(0, "Alice");
    engine::World::Scope scope(c.world(0));
    EXPECT_EQ(game::Prefs::GetString(PropertiesKeys::PlayerName), "Alice");
    // The client has to be offline before the reload. Loading the lobby while still connected
    // leads to the rooms window, as the frame rate test shows, and the name window would not come
    // up.
    c.client(0).disconnect();
    c.Step(5);
    c.LoadLobby(0);
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "NameWindow") && !c.Visible(0, "LoadingScreen"); }));
    EXPECT_EQ(c.TextOf(0, "PlayerNameField/Text"), "Alice");
}

// Separates the lobby's working values from the stored preferences: Save copies the first into the
// second, and Reset goes the other way. A change made after the last Save is therefore lost on
// Reset.
TEST_F(LobbyForm, SettingsAreSavedAndResetFromThePreferences) {
    c.EnterLobby(0, "Alice");
    ASSERT_TRUE(c.Click(0, "SettingsTab"));
    ASSERT_TRUE(c.Click(0, "CONTROLSButton"));
    ASSERT_TRUE(c.Click(0, "InvertYToggle"));
    EXPECT_TRUE(lobby()->imv);
    lobby()->ChangeSensitivity(9.5f);
    ASSERT_TRUE(c.Click(0, "SaveSettingsButton"));
    {
        engine::World::Scope scope(c.world(0));
        EXPECT_EQ(game::Prefs::GetInt(PropertiesKeys::InvertMouseVertical), 1);
        EXPECT_FLOAT_EQ(game::Prefs::GetFloat(PropertiesKeys::Sensitivity), 9.5f);
        // The test did not touch the quality setting, so this shows that Save writes settings that
        // were left as they were.
        EXPECT_EQ(game::Prefs::GetInt(PropertiesKeys::Quality), 3);
    }
    // After this click the working values and the stored ones differ in one place, the X
    // inversion. Reset has to undo that and still keep the saved Y inversion and the 9.5
    // sensitivity, which tells it apart from a return to defaults.
    ASSERT_TRUE(c.Click(0, "InvertXToggle"));  // unsaved
    EXPECT_TRUE(lobby()->imh);
    ASSERT_TRUE(c.Click(0, "ResetSettingsButton"));
    EXPECT_FALSE(lobby()->imh);
    EXPECT_TRUE(lobby()->imv);
    EXPECT_FLOAT_EQ(lobby()->m_sensitive, 9.5f);
}

// The toggle takes effect through Save, both when switching the counter on and when switching it
// off. In between, the scene is loaded again to show that the counter is not tied to it.
TEST_F(LobbyForm, ShowFrameRateShowsACounterOnEveryScreenUntilItIsSwitchedOff) {
    c.EnterLobby(0, "Alice");
    EXPECT_FALSE(c.Visible(0, "FrameRateText"));
    ASSERT_TRUE(c.Click(0, "SettingsTab"));
    ASSERT_TRUE(c.Click(0, "FrameRateToggle"));
    ASSERT_TRUE(c.Click(0, "SaveSettingsButton"));
    // The text needs some frames to settle, so the test waits for the exact reading and prints the
    // last one if it does not come.
    ASSERT_TRUE(c.StepUntil([&] { return c.TextOf(0, "FrameRateText") == "60 FPS"; }))
        << c.TextOf(0, "FrameRateText");
    c.LoadLobby(0);  // the counter outlives the scene
    c.Step(40);
    EXPECT_TRUE(c.Visible(0, "FrameRateText"));
    // The client stayed connected during the reload, so the lobby opens on the rooms window
    // without asking for a name.
    ASSERT_TRUE(c.StepUntil([&] { return c.Visible(0, "RoomsWindow") && !c.Visible(0, "LoadingScreen"); }));
    ASSERT_TRUE(c.Click(0, "SettingsTab"));
    ASSERT_TRUE(c.Click(0, "FrameRateToggle"));
    ASSERT_TRUE(c.Click(0, "SaveSettingsButton"));
    EXPECT_FALSE(c.Visible(0, "FrameRateText"));
}

// Stands in for the lobby chat panel, which the lobby calls by name.
class FakeLobbyChat : public engine::Component {
  public:
    // Every call is kept in order, so a test can tell a repeated or misplaced call from a correct
    // one by comparing the whole list.
    std::vector<std::string> calls;
    bool connected = false;
    void Connect(const std::string& version) {
        calls.push_back("Connect " + version);
        connected = true;
    }
    void Disconnect() {
        calls.push_back("Disconnect");
        connected = false;
    }
    bool isConnected() { return connected; }
};

TEST_F(LobbyForm, LobbyChatConnectsInTheLobbyAndDisconnectsForTheRoom) {
    // A function-local static runs its initializer once per process, so repeating the test does
    // not register the type a second time. Registration must come before the component is used,
    // because the lobby reaches its methods through the registered names.
    static bool registered = [] {
        reflect::Register<FakeLobbyChat>("FakeLobbyChat")
            .base<engine::Component>()
            .method("Connect", &FakeLobbyChat::Connect)
            .method("Disconnect", &FakeLobbyChat::Disconnect)
            .method("isConnected", &FakeLobbyChat::isConnected);
        return true;
    }();
    (void)registered;
    FakeLobbyChat* chat = nullptr;
    {
        engine::World::Scope scope(c.world(0));
        // The fake has to be in place before EnterLobby, since the connect call under test is made
        // on the way into the lobby.
        chat = c.world(0).Find("LobbyChat", true)->AddComponent<FakeLobbyChat>();
        lobby()->Chat = chat;
    }
    c.EnterLobby(0, "Alice");
    std::string version;
    {
        engine::World::Scope scope(c.world(0));
        version = game::vg_GameData::Instance()->GameVersion;
    }
    // The whole list is compared, so a second Connect fails the test as much as a missing one. The
    // version is read from the game data and not written out here, which keeps the test valid when
    // it changes.
    EXPECT_EQ(chat->calls, std::vector<std::string>{"Connect " + version});
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    EXPECT_EQ(chat->calls, (std::vector<std::string>{"Connect " + version, "Disconnect"}));
}

// A chat whose connection is still being made: live, not yet connected.
class SlowLobbyChat : public engine::Component {
  public:
    // isConnected stays false even after Connect, and hasLiveClient is what reports the attempt in
    // progress. A lobby that looked at isConnected alone would connect again on each request and
    // would see nothing to disconnect when leaving for a room.
    std::vector<std::string> calls;
    bool live = false;
    void Connect(const std::string&) {
        calls.push_back("Connect");
        live = true;
    }
    void Disconnect() {
        calls.push_back("Disconnect");
        live = false;
    }
    bool isConnected() { return false; }
    bool hasLiveClient() { return live; }
};

// Covers the state between the two in the previous test: the attempt must be left alone while in
// the lobby and ended when the room is entered, although it never reported success.
TEST_F(LobbyForm, LobbyChatStillConnectingIsNeitherReplacedNorLeftConnectingIntoTheRoom) {
    static bool registered = [] {
        reflect::Register<SlowLobbyChat>("SlowLobbyChat")
            .base<engine::Component>()
            .method("Connect", &SlowLobbyChat::Connect)
            .method("Disconnect", &SlowLobbyChat::Disconnect)
            .method("isConnected", &SlowLobbyChat::isConnected)
            .method("hasLiveClient", &SlowLobbyChat::hasLiveClient);
        return true;
    }();
    (void)registered;
    SlowLobbyChat* chat = nullptr;
    {
        engine::World::Scope scope(c.world(0));
        chat = c.world(0).Find("LobbyChat", true)->AddComponent<SlowLobbyChat>();
        lobby()->Chat = chat;
    }
    c.EnterLobby(0, "Alice");
    // Reaching the lobby asks for the chat more than once; a second connect would replace the first.
    EXPECT_EQ(chat->calls, std::vector<std::string>{"Connect"});
    ASSERT_TRUE(c.Click(0, "CreateRoomButton"));
    ASSERT_TRUE(c.Click(0, "CreateButton"));
    ASSERT_TRUE(c.StepUntil([&] { return c.client(0).inRoom(); }));
    EXPECT_EQ(chat->calls, (std::vector<std::string>{"Connect", "Disconnect"}));
}

// The list of regions on screen has no entry for none, so index 0 is already eu. Each pair is
// checked in both directions, so the two look-ups cannot drift apart.
TEST(LobbyRegions, DropDownIndexSkipsNone) {
    const std::pair<int, SeverRegionCode> cases[] = {{0, SeverRegionCode::eu},
                                                     {3, SeverRegionCode::jp},
                                                     {4, SeverRegionCode::au},
                                                     {5, SeverRegionCode::usw},
                                                     {11, SeverRegionCode::rue}};
    for (auto [index, code] : cases) {
        EXPECT_EQ(vg_Lobby::RegionOfIndex(index), code) << index;
        EXPECT_EQ(vg_Lobby::IndexOfRegion(code), index) << index;
    }
}

TEST(LobbyStatistics, PingFill) {
    // The fill falls from 1 at 0 ms to 0 at 500 ms and goes on below zero without a clamp. The
    // values match a percentage cut to a whole number: 499 * 100 / 500 gives 99, hence 0.01, where
    // a plain division would give 0.002.
    const std::pair<int, float> cases[] = {{0, 1.0f}, {100, 0.8f}, {499, 0.01f}, {500, 0.0f}, {1000, -1.0f}};
    for (auto [ping, fill] : cases)
        EXPECT_NEAR(game::vg_NetworkStatistics::PingFill(ping), fill, 1e-5) << ping;
}

}  // namespace
}  // namespace orva::test

namespace orva::test {
namespace {

TEST(LobbyStart, WithoutTheSignedInUserObjectItGoesBackToLogin) {
    RegisterLobbyTestTypes();
    engine::World w(engine::WorldOptions{"nouser", 1, 1.0f / 60, false});
    engine::World::Scope scope(w);
    auto log = std::make_shared<engine::CaptureSink>();
    // The sink is attached before the scene loads so that messages written during loading are
    // captured too.
    w.log().AddSink(log);
    engine::Assets::Of(w).SetContentRoot(LobbyContent());
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(w, "MainMenu"));
    for (int i = 0; i < 5; ++i) w.Frame(1.0f / 60);
    EXPECT_TRUE(log->Contains("no signed-in user object"));
    EXPECT_FALSE(log->Contains("Loading game scene"));
    // Both outcomes count as going back: the lobby may already be gone with its scene, or still be
    // there without having taken a player name.
    game::vg_Lobby* lobby = w.FindObjectOfType<game::vg_Lobby>();
    EXPECT_TRUE(!lobby || lobby->playerName.empty());
}

// Creating a guest twice gives the same object, and a scene load leaves it in place. A login then
// turns that object from guest to signed in, so pointers to it keep their meaning.
TEST(GuestUser, IsAGuestThatSurvivesSceneLoads) {
    RegisterLobbyTestTypes();
    engine::World w(engine::WorldOptions{"guest", 1, 1.0f / 60, false});
    engine::World::Scope scope(w);
    engine::Assets::Of(w).SetContentRoot(LobbyContent());
    game::vg_DataBase* db = game::vg_DataBase::CreateGuest(w);
    EXPECT_TRUE(db->isGuest());
    EXPECT_FALSE(db->isSignedIn());
    EXPECT_EQ(game::vg_DataBase::CreateGuest(w), db);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(w, "Harbor"));
    w.Frame(1.0f / 60);
    EXPECT_EQ(game::vg_DataBase::Instance(), db);
    game::LoginUserInfo info;
    info.NickName = "Ana";
    db->OnLogin(info);
    EXPECT_TRUE(db->isSignedIn());
    EXPECT_FALSE(db->isGuest());
}

}  // namespace
}  // namespace orva::test

namespace orva::test {
namespace {

// Every control of every window lies on the screen, is large enough for a finger and is not covered
// by another widget where a finger would press it.
TEST(LobbyLayout, EveryControlIsOnScreenUncoveredAndFingerSized) {
    // The two shapes differ in aspect ratio, 16:9 and 20:9, so a control anchored for one can
    // still leave the screen or be covered on the other. Each gets a cluster of its own.
    for (auto screen : {std::pair{1280, 720}, std::pair{2400, 1080}}) {
        // Plain variables: clang 14 cannot capture structured bindings in the lambda below.
        const int width = screen.first, height = screen.second;
        LobbyCluster c(1);
        engine::Display::Of(c.world(0)).SetResolution(width, height);
        c.EnterLobby(0, "Alice");
        vg_Lobby* lobby = c.lobby(0);
        // The smaller ratio decides, as for a layout that must fit both ways. At 2400 by 1080 the
        // ratios are 1.875 and 1.5, so the scale is 1.5 and the least height of 44 becomes 66
        // pixels.
        const float scale = std::min(width / 1280.0f, height / 720.0f);
        auto check = [&](const std::string& where) {
            engine::World::Scope scope(c.world(0));
            // Windows are switched on just before the check with no frame in between, so the
            // layout is brought up to date here. Without this the corners could be those of an
            // earlier state.
            engine::ui::UpdateCanvases(c.world(0));
            for (auto* s : c.world(0).FindObjectsOfType<engine::ui::Selectable>()) {
                auto* rt = dynamic_cast<engine::ui::RectTransform*>(s->transform());
                ASSERT_TRUE(rt);
                engine::Vector2 corners[4];
                rt->GetWorldCorners(corners);
                const std::string name = where + ": " + s->gameObject()->name();
                // Corner 0 holds the smallest coordinates and corner 2 the largest. Half a pixel
                // of slack absorbs rounding at the screen edges.
                EXPECT_GE(corners[0].x, -0.5f) << name;
                EXPECT_GE(corners[0].y, -0.5f) << name;
                EXPECT_LE(corners[2].x, width + 0.5f) << name;
                EXPECT_LE(corners[2].y, height + 0.5f) << name;
                EXPECT_GE(corners[2].y - corners[0].y, 44 * scale) << name;
                engine::Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
                // The topmost graphic at the centre must belong to the control's own subtree,
                // because a button is often hit through its label or image. A hit on anything
                // else, or on nothing, means a press would miss the control.
                engine::ui::Graphic* top = engine::ui::EventSystem::Of(c.world(0)).RaycastTop(centre);
                EXPECT_TRUE(top && top->transform()->IsChildOf(s->transform())) << name;
            }
        };
        for (auto& notice : {lobby->EnterPasswordUI, lobby->KickMessageUI, lobby->DisconnectCauseUI,
                             lobby->MaxPingMessageUI, lobby->AFKKickMessageUI, lobby->PingKickMessageUI}) {
            // Notices are shown one at a time, since two at once could cover each other and fail
            // the check.
            notice->SetActive(true);
            check("notice " + notice->name());
            notice->SetActive(false);
        }
        // Windows 0 and 9 come last because the loop hides MenusUI[1] for them and has no step
        // that shows it again.
        for (int window : {2, 4, 5, 6, 7, 8, 0, 9}) {
            lobby->ChangeWindow(window, 1);
            // The name and staff prompts come before the menu.
            if (window == 0 || window == 9) lobby->MenusUI[1]->SetActive(false);
            // Window 5 shows one tab at a time, so each of its three tabs has to be opened to have
            // its controls checked.
            if (window == 5) {
                for (int tab = 0; tab < 3; ++tab) {
                    lobby->ChangeOptionsWindow(tab);
                    check("window 5 tab " + std::to_string(tab));
                }
            } else {
                check("window " + std::to_string(window));
            }
        }
    }
}

}  // namespace
}  // namespace orva::test
